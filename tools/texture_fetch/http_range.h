#pragma once
// One download attempt: a GET that brings texture.bin.part up to the whole archive, resuming
// with a byte range (and the saved strong entity tag) when the file holds a prefix of it.
#include <cstdint>
#include <string>

#include "tools/texture_fetch/fetch_state.h"
#include "tools/texture_fetch/url.h"

namespace texture_fetch {

// 0 the part file now holds exactly --bytes bytes; 1 transient failure (another attempt may
// help); 3 permanent failure.
int download_range(FetchState& s);

// The rule of the download URL (check_url): 0 when it may be used, with its parts; else 3, with
// "An HTTPS download URL is required." as the failure message and the cause in an EVENT
// Failure line.
int refuse_download_url(FetchState& s, UrlParts* parts);

// Header values as numbers: plain decimal digits only, nothing else around them but blanks.
bool parse_plain_number(const std::string& text, uint64_t* value);
// "bytes first-last/total" with plain digits.
bool parse_content_range(const std::string& text, uint64_t* first, uint64_t* last, uint64_t* total);

}  // namespace texture_fetch

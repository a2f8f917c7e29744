#pragma once
// One download attempt: a GET that brings texture.bin.part up to the whole archive, resuming
// with a byte range (and the saved strong entity tag) when the file holds a prefix of it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "host/platform/clock.h"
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

// What one request's answer has shown so far, as its header lines arrive.
struct Transfer {
    FetchState* s = nullptr;
    std::string host;  // host[:port] of this hop, for the causes
    int fd = -1;       // the part file
    uint64_t offset = 0;
    long status = 0;
    std::string reason;  // the status line's words, made printable
    std::map<std::string, std::string> headers;  // lower-case names
    int verdict = -1;      // a result decided from the response, or -1
    bool proceed = false;  // the body continues the part file
    bool redirect = false;
    std::string location;
    RunningTime quiet;      // since the answer last brought bytes
    uint64_t arrivals = 0;  // callbacks that brought bytes so far
    int limit_error = 0;  // errno of a limit that made the request fail (see request_limit_error)
    bool out_of_memory = false;  // a callback ran out of memory and ended the transfer

    // The answer brought bytes.
    void heard() {
        quiet.start();
        ++arrivals;
    }
};

// One line of the answer's head (the status line, a header line, or the blank line that ends
// the head), as libcurl hands it over: n bytes, or 0 to abort the transfer (user: the Transfer).
// At the blank line the status and headers decide what the body means for the part file:
// proceed, a redirect to follow (location), or a verdict; a strong entity tag is saved.
size_t on_header(char* data, size_t size, size_t count, void* user);

// The saved tag when it can be sent: an even byte count, a leading double quote, no line
// break (nor NUL, nor a unit that was not one header byte), and no more bytes than a tag of
// 2,047 characters. Empty otherwise. *unreadable (when given) is the errno of a tag that is
// there but cannot be read, else 0: such a tag must not be replaced unseen.
std::string load_tag(const FetchState& s, int* unreadable = nullptr);

}  // namespace texture_fetch

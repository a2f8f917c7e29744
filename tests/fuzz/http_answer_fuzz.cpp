// texture_fetch's readers of server answers and URLs over arbitrary text: the Content-Range
// and Content-Length numbers, and the URL rule that every redirect passes.
#include <cstdlib>
#include <string>

#include "tools/texture_fetch/http_range.h"
#include "tools/texture_fetch/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint64_t first = 0, last = 0, total = 0, n = 0;
    if (texture_fetch::parse_content_range(text, &first, &last, &total)) {
        // A range that parses is digits only: printing it back gives the same numbers.
        const std::string again = "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total);
        uint64_t f2 = 0, l2 = 0, t2 = 0;
        if (!texture_fetch::parse_content_range(again, &f2, &l2, &t2) || f2 != first || l2 != last || t2 != total)
            std::abort();
    }
    if (texture_fetch::parse_plain_number(text, &n) && text.find('-') != std::string::npos) std::abort();
    texture_fetch::UrlParts parts;
    const char* why = nullptr;
    const texture_fetch::UrlVerdict verdict = texture_fetch::check_url(text, &parts, &why);
    if ((verdict == texture_fetch::UrlVerdict::unusable) != (why != nullptr)) std::abort();  // a reason, only when refused
    if (verdict == texture_fetch::UrlVerdict::usable) {
        // What the request goes to passes the rule again, unchanged.
        texture_fetch::UrlParts again;
        const std::string joined = texture_fetch::join_url(parts);
        if (texture_fetch::check_url(joined, &again) != texture_fetch::UrlVerdict::usable ||
            texture_fetch::join_url(again) != joined)
            std::abort();
    }
    return 0;
}

#pragma once
// A locale whose letter case is not ASCII's, made for a test: as in Turkish, the small letter of
// 'I' is the dotless 'ı' (byte 0xFD) and the capital of 'i' the dotted 'İ' (0xDD), so anything
// that folds names with the C library's tolower, toupper or strcasecmp no longer finds "FILE"
// under "file" once a thread uses it. localedef builds it from a source of its own into a
// temporary folder, so no locale need be installed on the machine.
#include <locale.h>

#include <string>

#include "tests/support/temp_folder.h"

class DottedILocale {
public:
    // Builds the locale (its LC_CTYPE); locale() is null when that failed and why() says why.
    // LOCPATH is set for the moment of newlocale: make it before the test starts any thread.
    DottedILocale();
    ~DottedILocale();
    DottedILocale(const DottedILocale&) = delete;
    DottedILocale& operator=(const DottedILocale&) = delete;

    locale_t locale() const { return locale_; }
    const std::string& why() const { return why_; }

private:
    TempFolder folder_{"zuzaze_locale_"};
    locale_t locale_ = nullptr;
    std::string why_;
};

// The calling thread uses locale until the end of the scope (the one it used before after that).
class ThreadLocale {
public:
    explicit ThreadLocale(locale_t locale) : before_(uselocale(locale)) {}
    ~ThreadLocale() { uselocale(before_); }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    locale_t before_;
};

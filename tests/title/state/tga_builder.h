#pragma once
// TGA files for the tests: the 18-byte header of any field values, then a colour map and the
// pixel data as the file stores them (colours blue, green, red, then alpha for four bytes).
// Files of every type, descriptor and depth come from the header's fields; broken ones from a
// header that lies or from cutting a file short (`cut`).
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tga_test {
using Bytes = std::vector<uint8_t>;

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// The header's twelve fields, by default an empty 24-bit true-colour image.
struct TgaHeader {
    uint8_t id_length = 0, map_type = 0, type = 2;
    uint16_t map_first = 0, map_length = 0;
    uint8_t map_bits = 0;
    uint16_t x = 0, y = 0, width = 0, height = 0;
    uint8_t depth = 24, descriptor = 0;
};

inline void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A colour as a file stores it in `bytes` (3 or 4) bytes.
inline void put_colour(Bytes& b, Rgba c, unsigned bytes) {
    b.insert(b.end(), {c.b, c.g, c.r});
    if (bytes == 4) b.push_back(c.a);
}

class TgaBuilder {
public:
    explicit TgaBuilder(const TgaHeader& h) : h_(h) {}

    // Colour-map entries and pixels of the header's sizes (map entry size, pixel depth).
    TgaBuilder& map(std::initializer_list<Rgba> entries) { return map(std::vector<Rgba>(entries)); }
    TgaBuilder& map(const std::vector<Rgba>& entries) {
        for (Rgba c : entries) put_colour(body_, c, h_.map_bits / 8);
        return *this;
    }
    TgaBuilder& pixels(const std::vector<Rgba>& stored) {
        for (Rgba c : stored) put_colour(body_, c, h_.depth / 8);
        return *this;
    }
    // Run-length packets (always three-byte pixels): one colour repeated n times (1..128), or
    // 1..128 raw colours.
    TgaBuilder& run(unsigned n, Rgba c) {
        body_.push_back(static_cast<uint8_t>(0x80 | (n - 1)));
        put_colour(body_, c, 3);
        return *this;
    }
    TgaBuilder& raw(const std::vector<Rgba>& colours) {
        body_.push_back(static_cast<uint8_t>(colours.size() - 1));
        for (Rgba c : colours) put_colour(body_, c, 3);
        return *this;
    }
    TgaBuilder& bytes(std::initializer_list<uint8_t> more) {
        body_.insert(body_.end(), more);
        return *this;
    }

    Bytes file() const {
        Bytes b{h_.id_length, h_.map_type, h_.type};
        put16(b, h_.map_first);
        put16(b, h_.map_length);
        b.push_back(h_.map_bits);
        put16(b, h_.x);
        put16(b, h_.y);
        put16(b, h_.width);
        put16(b, h_.height);
        b.push_back(h_.depth);
        b.push_back(h_.descriptor);
        b.insert(b.end(), body_.begin(), body_.end());
        return b;
    }

private:
    TgaHeader h_;
    Bytes body_;
};

// The first n bytes of a file: one that ends early.
inline Bytes cut(Bytes file, size_t n) {
    file.resize(n);
    return file;
}
}  // namespace tga_test

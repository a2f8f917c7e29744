/*
 * Builds AVI files in memory as byte strings, with the optional parts chosen by the given format.
 * Small writers append little-endian fields and wrap them in chunks, which avi_file nests into a
 * header list, a movie list and an index before putting the RIFF header in front. It also records
 * the file offsets of the main parts by name, so a caller can find a field and overwrite it with
 * set_le32.
 */
#include "tests/title/movie/avi_fixture.h"

#include <stdexcept>

namespace {
void put_le16(std::string& s, uint32_t v) {
    s += static_cast<char>(v);
    s += static_cast<char>(v >> 8);
}
// The size field holds the real data size unless declared gives another, which allows chunks whose
// header disagrees with their contents. Odd data gets a pad byte that the size leaves out: five
// bytes are declared as 5 but take up 14 with the header.
std::string chunk(const std::string& fourcc, const std::string& data, uint32_t declared = 0xFFFFFFFFu) {
    std::string s = fourcc;
    put_le32(s, declared == 0xFFFFFFFFu ? static_cast<uint32_t>(data.size()) : declared);
    s += data;
    if (data.size() & 1) s += '\0';
    return s;
}
// The four type characters belong to the list's data, so the declared size includes them.
std::string list(const std::string& type, const std::string& body) { return chunk("LIST", type + body); }

std::string main_header(const AviFormat& f) {
    std::string h;
    // A scale of 1 and a rate of 25 give 40000. A rate of zero is replaced by 1 to avoid dividing
    // by zero.
    put_le32(h, 1000000 * f.scale / (f.rate ? f.rate : 1));  // microseconds per picture
    put_le32(h, 0);                                           // most bytes per second
    put_le32(h, 0);                                           // padding granularity
    put_le32(h, 0x10);                                        // has an index
    put_le32(h, f.length);
    put_le32(h, 0);
    put_le32(h, f.sound ? 2 : 1);
    put_le32(h, 0);
    put_le32(h, f.width);
    put_le32(h, f.height);
    h.append(16, '\0');
    return chunk("avih", h);
}

// A 'strh' of the given size (at least 56: the standard fields, zeros after them).
std::string stream_header(const std::string& type, const std::string& handler, uint32_t scale, uint32_t rate, uint32_t length,
                          uint32_t sample_size, uint32_t right, uint32_t bottom, uint32_t bytes) {
    // Both codes must be four characters long, or each field after them shifts.
    std::string h = type + handler;
    put_le32(h, 0);           // flags
    put_le32(h, 0);           // priority and language
    put_le32(h, 0);           // initial frames
    put_le32(h, scale);
    put_le32(h, rate);
    put_le32(h, 0);           // start
    put_le32(h, length);
    put_le32(h, 0x10000);     // suggested buffer size
    put_le32(h, 0xFFFFFFFFu); // quality
    put_le32(h, sample_size);
    put_le16(h, 0);
    put_le16(h, 0);
    put_le16(h, right);
    put_le16(h, bottom);
    // Only ever lengthens the header; a smaller request still gives the 56 bytes written above.
    if (bytes > h.size()) h.append(bytes - h.size(), '\0');
    return chunk("strh", h);
}
}  // namespace

void put_le32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}

void set_le32(std::string& s, uint32_t at, uint32_t v) {
    // Overwrites in place without growing the string, so at + 4 must not pass its end.
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

std::string picture_bytes(uint32_t index, uint32_t size) {
    std::string s;
    // The first four bytes hold the index, so a picture can be recognised; the rest vary with
    // index and position. Below four bytes the index is cut short.
    for (uint32_t i = 0; i < size; ++i) s += static_cast<char>(i < 4 ? index >> (8 * i) : (index * 31 + i * 7) >> 2);
    return s;
}

AviFile avi_file(const AviFormat& f, const std::vector<AviElement>& movie_list) {
    AviFile out;
    std::map<std::string, uint32_t> rel;  // offsets inside the header list body (from 24)

    std::string bitmap;
    put_le32(bitmap, 40);
    put_le32(bitmap, f.width);
    put_le32(bitmap, f.height);
    put_le16(bitmap, 1);
    put_le16(bitmap, 24);
    bitmap += "MVDV";
    put_le32(bitmap, f.width * f.height * 3);
    bitmap.append(16, '\0');
    std::string video = stream_header("vids", "MVDV", f.scale, f.rate, f.length, 0, f.width, f.height,
                                      f.video_strh_bytes);
    // Offset of the strf chunk from the start of its LIST: 8 bytes of list header, 4 of type, then
    // the whole strh chunk. A 56-byte strh puts it at 76.
    const uint32_t video_strf = 12 + static_cast<uint32_t>(video.size());
    video += chunk("strf", bitmap);
    if (f.name_after_video_strf) video += chunk("strn", "intro movie");

    std::string wave;
    put_le16(wave, f.format_tag);
    put_le16(wave, f.channels);
    put_le32(wave, f.sample_rate);
    put_le32(wave, f.bytes_per_second);
    put_le16(wave, f.block_align);
    put_le16(wave, f.bits);
    // Size of the extra format data. Tag 105 has two more bytes, written next; other tags have
    // none, and their format ends here at 18 bytes.
    put_le16(wave, f.format_tag == 105 ? 2 : 0);
    if (f.format_tag == 105) put_le16(wave, 64);
    std::string sound = stream_header("auds", std::string(4, '\0'), f.block_align, f.bytes_per_second, f.sound_length,
                                      f.block_align, 0, 0, f.sound_strh_bytes);
    const uint32_t sound_strf = 12 + static_cast<uint32_t>(sound.size());
    sound += chunk("strf", wave);

    std::string body = "hdrl";  // the header list's body, from file offset 20
    // The body starts at 20: 8 bytes of RIFF header, 4 of form type and 8 of list header. Call it
    // before appending the part, while the body's size is still that part's start.
    auto mark = [&](const std::string& name, uint32_t offset_in_body) { rel[name] = 20 + offset_in_body; };
    body += main_header(f);
    if (f.junk_after_main_header) body += chunk("JUNK", std::string(20, '\0'));
    const bool sound_first = f.sound && f.sound_first;
    mark(sound_first ? "sound LIST" : "video LIST", static_cast<uint32_t>(body.size()));
    body += list("strl", sound_first ? sound : video);
    if (f.sound) {
        mark(sound_first ? "video LIST" : "sound LIST", static_cast<uint32_t>(body.size()));
        body += list("strl", sound_first ? video : sound);
    } else if (f.second_list_other) {
        std::string dmlh;
        put_le32(dmlh, f.length);
        dmlh.append(244, '\0');
        body += list("odml", chunk("dmlh", dmlh));
    }

    std::string file = "AVI ";  // from file offset 8
    // The junk chunk's header and data, 24 bytes, which move every offset noted so far; the loop
    // below adds them.
    const uint32_t junk_before = f.junk_before_header_list ? 8 + 16 : 0;
    if (f.junk_before_header_list) file += chunk("JUNK", std::string(16, '\0'));
    file += "LIST";
    put_le32(file, static_cast<uint32_t>(body.size()));
    file += body;
    for (auto& [name, offset] : rel) out.at[name] = offset + junk_before;
    out.at["RIFF"] = 0;
    out.at["AVI "] = 8;
    // Skips the list header (8), the list type (4) and the strh header (8) to reach the stream
    // type.
    out.at["vids"] = out.at["video LIST"] + 20;
    out.at["video strf"] = out.at["video LIST"] + video_strf;
    if (f.sound) {
        out.at["auds"] = out.at["sound LIST"] + 20;
        out.at["sound strf"] = out.at["sound LIST"] + sound_strf;
    }

    // Pad with JUNK so the movie list's first element lands at movie_list_at.
    const uint32_t here = 8 + static_cast<uint32_t>(file.size());
    // The LIST header and its type take 12 bytes, and any padding needs at least an 8-byte chunk
    // header. If the file so far ends at 500, the first element can be at 512, or at 520 and
    // beyond, but not between. Odd offsets are refused because chunks start on even ones.
    if ((f.movie_list_at != here + 12 && f.movie_list_at < here + 12 + 8) || (f.movie_list_at & 1))
        throw std::invalid_argument("movie list offset");
    if (f.movie_list_at != here + 12) file += chunk("JUNK", std::string(f.movie_list_at - here - 12 - 8, '\0'));
    std::string movi = "movi";
    std::string index;
    for (const AviElement& e : movie_list) {
        // Counted from the movi type word, so the first element has offset 4.
        const uint32_t offset = static_cast<uint32_t>(movi.size());
        std::string bytes;
        for (const AviChunk& c : e.chunks) bytes += chunk(c.fourcc, c.data, c.declared);
        const std::string element = e.list ? chunk("LIST", "rec " + bytes) : bytes;
        movi += element;
        // An element outside a rec list is indexed under its first chunk's code; at() throws if it
        // has no chunks.
        index += e.list ? "rec " : e.chunks.at(0).fourcc;
        put_le32(index, 0x10);
        put_le32(index, offset);
        // Taken from the bytes written, pad included, and not from the declared size, so the index
        // stays right for a chunk with a false size.
        put_le32(index, static_cast<uint32_t>(element.size()) - 8);
    }
    out.at["movi"] = 8 + static_cast<uint32_t>(file.size()) + 8;
    out.movie_list_offset = out.at["movi"] + 4;
    file += chunk("LIST", movi);
    if (f.index) file += chunk("idx1", index);
    // The tail counts the whole chunk with its header, so it must be 0 or at least 8; below that
    // the subtraction would wrap.
    if (f.tail != 0) file += chunk("JUNK", std::string(f.tail - 8, '\0'));

    out.bytes = "RIFF";
    // The RIFF size covers everything after its own first eight bytes.
    put_le32(out.bytes, static_cast<uint32_t>(file.size()));
    out.bytes += file;
    return out;
}

#pragma once
// A writer of movie files for the movie tests: a RIFF 'AVI ' file with the header lists laid out
// as the title's movies have them (the main header, a video stream list, optionally a sound
// stream list), a JUNK pad that puts the movie list at a chosen offset, the movie list of
// elements (bare chunks or 'rec ' lists of chunks, each padded to even), an index and a tail.
// Variants of the header (JUNK where the title expects lists, a long 'strh', extra chunks, the
// sound stream first, a second list of another type) are options; the writer notes where it put
// each fourcc the reader checks, so a test can damage one.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AviFormat {
    // Video stream: the picture size, rate / scale pictures per second, the length in pictures.
    uint32_t width = 32, height = 16, rate = 25, scale = 2, length = 0;
    uint32_t video_strh_bytes = 56;     // 56 is the standard size; more pads it with zeros
    bool name_after_video_strf = false; // a 'strn' chunk after the video 'strf'
    // Sound stream (WAVEFORMATEX); its 'strh' length counts blocks.
    bool sound = true;
    uint16_t format_tag = 1, channels = 2, bits = 16, block_align = 4;
    uint32_t sample_rate = 22050, bytes_per_second = 88200, sound_length = 0;
    uint32_t sound_strh_bytes = 56;
    bool sound_first = false;           // the sound stream's list before the video's
    bool second_list_other = false;     // a LIST of another type where the sound list would be
    bool junk_before_header_list = false, junk_after_main_header = false;
    // File offset of the movie list's first element (the list's "movi" four bytes before it).
    uint32_t movie_list_at = 2048;
    // An index after the movie list, and bytes after it (a JUNK chunk; 0 for none): the reader
    // never reads the last 2 KB.
    bool index = true;
    uint32_t tail = 4096;
};

struct AviChunk {
    std::string fourcc, data;
    uint32_t declared = 0xFFFFFFFFu;  // the stored size; all ones: the data's size
};

// One element of the movie list: a bare chunk, or a 'rec ' list holding its chunks.
struct AviElement {
    bool list = false;
    std::vector<AviChunk> chunks;
};

struct AviFile {
    std::string bytes;
    std::map<std::string, uint32_t> at;  // "RIFF", "AVI ", "video LIST", "vids", "video strf",
                                         // "sound LIST", "auds", "sound strf", "movi": offsets
    uint32_t movie_list_offset = 0;      // the first element's offset
};

AviFile avi_file(const AviFormat& format, const std::vector<AviElement>& movie_list);

// A 4-byte little-endian value appended to, or written into, a byte string.
void put_le32(std::string& s, uint32_t v);
void set_le32(std::string& s, uint32_t at, uint32_t v);
// Picture data that names its picture: the index in the first four bytes, then a pattern of it.
std::string picture_bytes(uint32_t index, uint32_t size);

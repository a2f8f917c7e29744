#include "host/kernel/export_table.h"

#include <array>
#include <cstdio>

#include "host/kernel/kernel_exports.h"
#include "host/platform/log.h"

namespace {

// The published names, from the one list of exports.
constexpr std::array<const char*, kKernelOrdinalLimit + 1> make_names() {
    std::array<const char*, kKernelOrdinalLimit + 1> t{};
#define KERNEL_EXPORT_NAME(ordinal, name) t[ordinal] = #name;
    KERNEL_EXPORT_LIST(KERNEL_EXPORT_NAME)
#undef KERNEL_EXPORT_NAME
    return t;
}
constexpr auto kNames = make_names();

// Argument bytes by ordinal. Ordinals not listed take 4.
constexpr uint16_t kNoSize[] = {16, 22, 30, 31, 40, 41, 64, 70, 71, 156, 157, 164, 259, 322, 323, 324, 325, 326,
                                353, 354, 355, 356, 357, 367, 368, 369, 370, 371, 372, 373};
constexpr uint16_t kBytes0[] = {1,   5,   8,   35,  36,  42,  51,  52,  53,  54,  55,  56,  57,  58,  86,
                                87,  88,  89,  101, 102, 103, 104, 120, 121, 122, 125, 126, 127, 129, 130,
                                154, 160, 161, 162, 238, 240, 245, 249, 250, 251, 321, 358, 360, 361, 362,
                                363, 364, 365, 376};
constexpr uint16_t kBytes8[] = {9,   10,  15,  20,  32,  33,  39,  43,  44,  47,  59,  67,  74,  78,  81,  93,
                                94,  110, 111, 113, 115, 116, 117, 133, 135, 143, 144, 146, 147, 148, 167, 168,
                                169, 170, 172, 176, 183, 185, 188, 198, 203, 205, 210, 217, 221, 224, 225, 228,
                                231, 253, 257, 261, 262, 263, 272, 273, 274, 288, 289, 290, 297, 304, 305, 317,
                                320, 337, 346, 350, 351, 374, 375, 377, 378};
constexpr uint16_t kBytes12[] = {7,   11,  19,  25,  73,  82,  99,  107, 108, 112, 114, 119, 123, 145, 153, 175,
                                 177, 178, 182, 192, 194, 197, 199, 201, 215, 222, 232, 233, 246, 260, 264, 267,
                                 268, 269, 270, 271, 276, 279, 280, 281, 284, 285, 293, 298, 300, 308, 309, 311,
                                 314, 319, 329, 330, 331, 332, 333, 334, 336, 338, 339, 341, 342, 344, 347, 352};
constexpr uint16_t kBytes16[] = {2,   21,  29,  45,  50,  83,  118, 131, 132, 149, 189,
                                 191, 193, 204, 209, 234, 243, 282, 283, 292, 312};
constexpr uint16_t kBytes20[] = {24,  63,  75,  76,  79,  80,  85,  96,  150, 159, 166, 184, 206, 211, 212, 213,
                                 214, 216, 218, 223, 226, 227, 230, 244, 247, 266, 299, 310, 315, 345, 348};
constexpr uint16_t kBytes24[] = {3, 46, 65, 105, 202, 235, 241};
constexpr uint16_t kBytes28[] = {60, 62, 109, 208, 239, 254, 340, 349};
constexpr uint16_t kBytes32[] = {84, 158, 219, 220, 229, 236, 237};
constexpr uint16_t kBytes36[] = {61, 190};
constexpr uint16_t kBytes40[] = {66, 200, 207, 255};

template <size_t N>
constexpr void fill(std::array<int8_t, kKernelOrdinalLimit + 1>& t, const uint16_t (&list)[N], int8_t v) {
    for (uint16_t o : list) t[o] = v;
}

constexpr std::array<int8_t, kKernelOrdinalLimit + 1> make_arg_bytes() {
    std::array<int8_t, kKernelOrdinalLimit + 1> t{};
    for (auto& v : t) v = 4;
    t[0] = -1;
    fill(t, kNoSize, -1);
    fill(t, kBytes0, 0);
    fill(t, kBytes8, 8);
    fill(t, kBytes12, 12);
    fill(t, kBytes16, 16);
    fill(t, kBytes20, 20);
    fill(t, kBytes24, 24);
    fill(t, kBytes28, 28);
    fill(t, kBytes32, 32);
    fill(t, kBytes36, 36);
    fill(t, kBytes40, 40);
    return t;
}
constexpr auto kArgBytes = make_arg_bytes();

// The data exports and the offsets of their objects in the kernel data area.
struct DataExport {
    uint16_t ordinal;
    uint16_t offset;
};
constexpr DataExport kDataExports[] = {
    {322, 0x000}, {324, 0x010}, {156, 0x020}, {164, 0x030}, {259, 0x040}, {16, 0x050},
    {326, 0x060}, {64, 0x070},  {70, 0x080},  {22, 0x090},  {30, 0x0A0},  {31, 0x0B0},
    {71, 0x0C0},  {157, 0x0D0}, {356, 0x0E0}, {323, 0x100}, {325, 0x110}, {353, 0x120},
    {354, 0x130}, {355, 0x300}, {41, 0x420},  {42, 0x460},  {40, 0x4A0},  {357, 0x500},
};

// Ordinals 1..364 the replacement does not serve as exports of their own (they are shared
// stubs, data served as routines, or not served); the census lists them as unresolved.
constexpr uint16_t kCensusMissing[] = {
    6, 7, 10, 11, 12, 13, 18, 19, 20, 21, 22, 25, 26, 27, 28, 30, 31, 32, 33, 34,
    35, 36, 37, 43, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 63, 72, 75, 76, 77, 78,
    80, 88, 89, 90, 91, 92, 94, 101, 102, 103, 104, 105, 106, 108, 110, 111, 112, 114, 115, 116,
    117, 118, 120, 121, 122, 123, 130, 131, 132, 133, 134, 135, 136, 138, 140, 141, 144, 146, 147, 148,
    152, 154, 155, 157, 162, 163, 174, 185, 188, 191, 194, 201, 204, 205, 206, 208, 209, 212, 213, 214,
    216, 220, 223, 227, 229, 230, 232, 237, 239, 240, 241, 242, 243, 244, 245, 248, 249, 254, 256, 257,
    261, 262, 263, 264, 265, 266, 267, 268, 270, 271, 272, 273, 274, 275, 276, 278, 280, 281, 282, 283,
    284, 285, 286, 287, 288, 292, 293, 295, 296, 297, 298, 299, 300, 303, 306, 307, 309, 310, 311, 313,
    314, 315, 316, 317, 318, 319, 320, 329, 330, 331, 332,
};

// The areas of bridges. A new area is one more line here.
constexpr KernelExportArea kAreas[] = {
    kernel_exports_debug,
    kernel_exports_hal,
    kernel_exports_xbox,
    kernel_exports_crypto,
    kernel_exports_objects,
    kernel_exports_rtl,
    kernel_exports_memory,
    kernel_exports_threads,
    kernel_exports_files,
};

struct BridgeTable {
    GuestFn by_ordinal[kKernelOrdinalLimit + 1] = {};
    KernelBridgeList list{};
};

const BridgeTable& bridge_table() {
    static const BridgeTable table = [] {
        BridgeTable t;
        for (KernelExportArea area : kAreas) {
            for (const KernelBridgeRow& row : area()) {
                if (t.list.count < std::size(t.list.rows)) t.list.rows[t.list.count++] = &row;
                // The first row of an ordinal wins; kernel_bridge_table_check reports the rest.
                if (row.ordinal >= 1 && row.ordinal <= kKernelOrdinalLimit && !t.by_ordinal[row.ordinal] &&
                    kernel_data_export_offset(row.ordinal) < 0)
                    t.by_ordinal[row.ordinal] = row.bridge;
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

const char* kernel_export_name(uint32_t ordinal) {
    return ordinal <= kKernelOrdinalLimit ? kNames[ordinal] : nullptr;
}

int32_t stdcall_args_for_ordinal(uint32_t ordinal) {
    return ordinal <= kKernelOrdinalLimit ? kArgBytes[ordinal] : -1;
}

int32_t kernel_data_export_offset(uint32_t ordinal) {
    for (const DataExport& d : kDataExports)
        if (d.ordinal == ordinal) return d.offset;
    return -1;
}

GuestFn bridge_for_ordinal(uint32_t ordinal) {
    return ordinal <= kKernelOrdinalLimit ? bridge_table().by_ordinal[ordinal] : nullptr;
}

const char* kernel_export_for_ordinal(uint32_t ordinal) {
    bool served = ordinal >= 1 && ordinal <= 364;
    for (uint16_t o : kCensusMissing)
        if (o == ordinal) served = false;
    return served ? kNames[ordinal] : nullptr;
}

const KernelBridgeList& kernel_bridge_rows() { return bridge_table().list; }

uint32_t kernel_bridge_table_check() {
    const KernelBridgeList& list = kernel_bridge_rows();
    uint32_t faults = 0;
    bool seen[kKernelOrdinalLimit + 1] = {};
    for (uint32_t i = 0; i < list.count; ++i) {
        const KernelBridgeRow& row = *list.rows[i];
        const char* what = nullptr;
        if (row.ordinal < 1 || row.ordinal > kKernelOrdinalLimit) {
            what = "is not a kernel ordinal";
        } else if (kernel_data_export_offset(row.ordinal) >= 0) {
            what = "is a data export and takes no bridge";
        } else if (seen[row.ordinal]) {
            what = "has a second bridge (the first one serves it)";
        } else if (stdcall_args_for_ordinal(row.ordinal) >= 0 &&
                   static_cast<uint32_t>(stdcall_args_for_ordinal(row.ordinal)) != row.arg_bytes) {
            LOG_INFO(kernel, "bridge of ordinal %u (%s) takes %u argument bytes but the export takes %d; "
                         "its calls would unbalance the guest stack",
                         row.ordinal, kNames[row.ordinal] ? kNames[row.ordinal] : "?", row.arg_bytes,
                         stdcall_args_for_ordinal(row.ordinal));
            ++faults;
        }
        if (what) {
            LOG_INFO(kernel, "bridge row for ordinal %u %s", row.ordinal, what);
            ++faults;
        }
        if (row.ordinal <= kKernelOrdinalLimit) seen[row.ordinal] = true;
    }
    return faults;
}

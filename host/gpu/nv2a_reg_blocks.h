#pragma once
// A register-level model of the NV2A control blocks inside the 16 MB aperture. Inactive in
// this system: no device record is created and nothing routes guest accesses here; the game
// window's overlay routines find no device and do nothing.
#include <cstdint>
#include <shared_mutex>

struct Nv2aDevice {
    uint32_t pbus_id[3] = {};
    uint32_t pmc_intr = 0, pmc_enable = 0;
    uint32_t pfifo_intr = 0, pfifo_enable = 0;
    uint32_t pfifo_cells[0x2000] = {};
    uint32_t pvideo_cells[0x1000] = {};
    uint32_t ptimer_intr = 0, ptimer_enable = 0, ptimer_numerator = 0, ptimer_denominator = 0, ptimer_alarm = 0;
    const uint32_t* memory_size = nullptr;
    uint32_t pfb_cells[0x1000] = {};
    uint32_t pgraph_intr = 0, pgraph_enable = 0;
    uint32_t pgraph_cells[0x2000] = {};
    uint32_t pcrtc_intr = 0, pcrtc_enable = 0, pcrtc_start = 0, pcrtc_read_counter = 0;
    uint32_t nvpll = 0, mpll = 0, vpll = 0;
    uint64_t core_clock_hz = 0;
    uint32_t ramdac_regs[8] = {};  // 0x600, 0x800, 0x808, 0x810, 0x818, 0x820, 0x828, 0x838
    std::shared_mutex overlay_lock;
};

struct Nv2aRegisterBlock {
    const char* name;
    uint32_t base, size;
    uint32_t (*read)(Nv2aDevice&, uint32_t offset, uint32_t size);
    void (*write)(Nv2aDevice&, uint32_t offset, uint32_t value, uint32_t size);
};

// The device record: none in this build unless one is attached.
Nv2aDevice* nv2a_device_get();
void nv2a_device_attach(Nv2aDevice* device);

uint32_t nv2a_reg_read(Nv2aDevice& d, uint32_t offset, uint32_t size);
void nv2a_reg_write(Nv2aDevice& d, uint32_t offset, uint32_t value, uint32_t size);

void pvideo_buffer_release(uint32_t buffer);
bool pvideo_read_registers(uint32_t out[1024]);
uint64_t ptimer_time_now(const Nv2aDevice& d);
uint64_t muldiv64(uint64_t a, uint64_t b, uint64_t c);

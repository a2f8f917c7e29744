#pragma once
// The group tick's step of one particle in plain C++, for the host side of the effect benchmark
// pairs: age + 1, position + velocity, angle + angle step, and the step's measure (the z
// difference added twice, not squared) added to the travelled measure, summed in double as the
// title's double precision control has it.
#include <cstdint>

struct HostParticle {
    float pos[3], vel[3];
    int16_t angle, step, age;
    bool dead;
    float measure, size;
    uint32_t colour, frame;
};

inline void host_step_particle(HostParticle& p) {
    const float prev[3] = {p.pos[0], p.pos[1], p.pos[2]};
    ++p.age;
    for (int k = 0; k < 3; ++k) p.pos[k] += p.vel[k];
    p.angle = static_cast<int16_t>(p.angle + p.step);
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = p.pos[k] - prev[k];
    p.measure = static_cast<float>(double(d[0]) * d[0] + double(d[1]) * d[1] + d[2] + d[2] + p.measure);
}

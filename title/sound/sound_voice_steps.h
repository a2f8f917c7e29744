#pragma once
// Steps the buffer and streamed voice routines share: joining a voice file's path, the library
// buffer description and its mix bins, giving back a buffer or a slot, the bounded wait for a
// stopped buffer and the cancel of a reader's pending file request. Each works on behalf of
// the routine at `entry` and takes the guest scratch it needs from that routine's frame.
#include <cstdint>

#include "host/core/translated.h"

namespace snd {
// Frame layout of the routines that describe a buffer: the description, then the mix-bin
// record with its six pairs.
inline constexpr uint32_t kDescLocal = 24, kBinsLocal = kDescLocal + 56;
}  // namespace snd

namespace guest {
// prefix + name + suffix into the path buffer of snd::kVoicePathBytes bytes (C run-time
// strcpy and strcat); false, with nothing copied, when the joined text would not fit.
bool voice_path(Routine& rt, GuestVa path, GuestVa bank, GuestVa name, GuestVa suffix, GuestVa entry);
// The 24-byte description at desc: its size word, flags, buffer size and format address.
void voice_description(GuestVa desc, uint32_t flags, uint32_t bytes, GuestVa format);
// Mix bins 0..5 at volume 0 on the buffer; the 56-byte record (header, six pairs) at scratch.
void voice_default_bins(Routine& rt, GuestVa buffer, GuestVa scratch, GuestVa entry);
// Stops waiting for the buffer to stop playing once the library says so or fails to answer,
// or after a bounded number of polls (logged); status is a scratch word.
void wait_buffer_stopped(Routine& rt, GuestVa buffer, GuestVa status, GuestVa entry);
// Cancels and releases the pending file request of the voice's reader, if any.
void voice_cancel_request(Routine& rt, GuestVa voice, GuestVa entry);
// The voice's end slot (stream false) or stream slot (stream true) given back: its event
// reset, the bank's entry cleared, the voice's slot word -1. Nothing when it holds none.
void voice_free_slot(Routine& rt, GuestVa bank, GuestVa voice, bool stream, GuestVa entry);
// The library buffer given back: the two counters (live voices and the kind's) lowered, the
// buffer released and the voice's word cleared.
void voice_release_library_buffer(Routine& rt, GuestVa voice, GuestVa kind_counter, GuestVa entry);
// The release of a buffer voice (stream false) or streamed voice (stream true): the buffer
// stopped, waited for, given back with its bytes and counters; the reader's pending request
// cancelled; the slot freed. status is a scratch word.
void voice_release(Routine& rt, GuestVa bank, GuestVa voice, bool stream, GuestVa status, GuestVa entry);
// The first `bytes` of the voice's buffer filled from the start of its data (SndVoiceFill with
// fill_voice, fill_bank, fill_slot), its progress set to start: 0, 2 when the lock fails, 3
// when the fill fails (the buffer stays locked). region and length are scratch words.
uint32_t voice_fill_from_start(Routine& rt, GuestVa voice, uint32_t start, uint32_t bytes, GuestVa fill_voice,
                               GuestVa fill_bank, uint32_t fill_slot, GuestVa region, GuestVa length, GuestVa entry);
// The buffer's bytes taken off the bank's total.
void bank_drop_bytes(GuestVa bank, GuestVa voice);
// The two counters raised before a buffer is asked for, and lowered again when none came.
void count_new_buffer(GuestVa kind_counter);
void uncount_buffer(GuestVa kind_counter);
// A new voice record (into the frame word voice_slot) with its wave opened from the path
// joined in the frame's path buffer: the voice, or 0 with nothing kept.
GuestVa voice_open(Routine& rt, GuestVa path, GuestVa voice_slot, GuestVa bank, GuestVa name, GuestVa suffix,
                   uint32_t option, GuestVa entry);
// A voice whose set-up failed given back whole: its buffer with its bytes, or the counters
// raised for a buffer that never came; its holder and record.
void voice_discard(Routine& rt, GuestVa bank, GuestVa voice, GuestVa kind_counter, GuestVa entry);
// The voice made: its bank and unity levels.
void voice_ready(GuestVa voice, GuestVa bank);
// The voice's length in seconds: bytes over the holder's bytes per second, both widened to
// 64-bit integers and divided in double precision, stored as a float.
void voice_seconds(Routine& rt, GuestVa voice, uint32_t bytes);
}  // namespace guest

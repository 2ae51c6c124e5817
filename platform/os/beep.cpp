/*
 * Plays short sine tones without making the caller wait for them. DosBeep checks the frequency,
 * then hands the tone to an installed taker or puts it in a short queue, which one detached
 * thread, started by the first queued tone, empties in order. Once a tone finds no sound device,
 * that tone and the later ones ring the installed bell instead. The queue and its flags are
 * guarded by one mutex; the bell and the taker are atomics, so they can be set from another
 * thread.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifdef DEVODID_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include "platform/os/dos.h"
#include "platform/os/os_internal.h"

namespace {

// Tones play on a thread of their own, one after another, so that no caller waits for them.
// A long backlog is cut: a user who hammers a refused key hears a few beeps, not a minute.
constexpr std::size_t kMaxPending = 4;
constexpr std::uint16_t kMaxDuration = 5000;

// Frequency in hertz, duration in milliseconds.
struct Tone {
  std::uint16_t frequency;
  std::uint16_t duration;
};

struct Beeper {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Tone> pending;
  bool started = false;
  bool noDevice = false;  // once opening the sound device failed, the bell stands in
  std::atomic<void (*)()> bell{nullptr};
  std::atomic<void (*)(std::uint16_t, std::uint16_t)> taker{nullptr};
};

Beeper& State() {
  static auto* b = new Beeper;  // the tone thread may outlive main's objects
  return *b;
}

void RingBell() {
  if (auto bell = State().bell.load()) bell();
}

#ifdef DEVODID_HAVE_ALSA
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// Plays one tone; false if there is no device to play it on.
bool PlayTone(const Tone& tone) {
  static bool silenced = false;
  if (!silenced) {
    snd_lib_error_set_handler(Quiet);
    silenced = true;
  }
  snd_pcm_t* pcm = nullptr;
  // Opened non-blocking so that a busy device fails at once; blocking mode comes back below so
  // that each write waits for room.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  constexpr unsigned kRate = 44100;
  if (snd_pcm_nonblock(pcm, 0) < 0 ||
      snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                         100000) < 0) {
    snd_pcm_close(pcm);
    return false;
  }
  const std::size_t frames = static_cast<std::size_t>(kRate) * tone.duration / 1000;
  std::vector<std::int16_t> samples(frames);
  // Half the frames at most, so the two ramps do not overlap; 0 or 1 frames give a ramp of 0, and
  // then neither division by it is reached.
  const std::size_t ramp = std::min<std::size_t>(frames / 2, kRate / 200);  // 5 ms, no clicks
  const double step = 2.0 * 3.14159265358979323846 * tone.frequency / kRate;
  for (std::size_t i = 0; i < frames; ++i) {
    double gain = 0.3;
    if (i < ramp) gain *= static_cast<double>(i) / ramp;
    if (frames - i < ramp) gain *= static_cast<double>(frames - i) / ramp;
    samples[i] =
        static_cast<std::int16_t>(32767.0 * gain * std::sin(step * static_cast<double>(i)));
  }
  std::size_t done = 0;
  while (done < frames) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, frames - done);
    if (n < 0) {
      // After an underrun the same samples are tried again. A failed recovery cuts the tone short
      // but still returns true, as the device did open.
      if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) break;
      continue;
    }
    done += static_cast<std::size_t>(n);
  }
  // Without the drain, closing would drop what is still buffered.
  snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
  return true;
}
#else
bool PlayTone(const Tone&) {
  return false;
}
#endif

void ToneThread() {
  Beeper& b = State();
  for (;;) {
    Tone tone;
    bool noDevice;
    {
      // The lock is let go before playing, so DosBeep can queue more tones meanwhile.
      std::unique_lock lock(b.mutex);
      b.wake.wait(lock, [&] { return !b.pending.empty(); });
      tone = b.pending.front();
      b.pending.pop_front();
      noDevice = b.noDevice;
    }
    if (noDevice || !PlayTone(tone)) {
      {
        std::lock_guard lock(b.mutex);
        b.noDevice = true;
      }
      RingBell();
    }
  }
}

}  // namespace

namespace devodid::os {
void SetDesktopBell(void (*bell)()) {
  State().bell.store(bell);
}
void SetToneTaker(void (*take)(std::uint16_t frequency, std::uint16_t duration)) {
  State().taker.store(take);
}
}  // namespace devodid::os

APIRET DosBeep(std::uint16_t usFrequency, std::uint16_t usDuration) {
  if (usFrequency < 37 || usFrequency > 32767) return ERROR_INVALID_FREQUENCY;
  Beeper& b = State();
  // A taker gets the duration as asked, without the queue's cut to kMaxDuration.
  if (auto take = b.taker.load()) {
    take(usFrequency, usDuration);
    return NO_ERROR;
  }
  {
    std::lock_guard lock(b.mutex);
    // A dropped tone still counts as success.
    if (b.pending.size() >= kMaxPending) return NO_ERROR;
    b.pending.push_back({usFrequency, std::min(usDuration, kMaxDuration)});
    if (!b.started) {
      b.started = true;
      try {
        std::thread(ToneThread).detach();
      } catch (const std::system_error&) {
        // With started back at false, the next call tries again to make the thread.
        b.started = false;
        b.pending.clear();
        b.noDevice = true;
      }
    }
    if (!b.started) {
      RingBell();
      return NO_ERROR;
    }
  }
  b.wake.notify_one();
  return NO_ERROR;
}

#include "audio.h"

#include "audio_pcm.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"

#include <windows.h>

#include <mmsystem.h>

#include <cstring>
#include <new>

namespace audio {
namespace {

constexpr int kRate = 44100, kChannels = 2;
constexpr int kFrames = 512;                  // per block
constexpr int kSamples = kFrames * kChannels; // 1024
constexpr int kBuffers = 4;
constexpr DWORD kBufferBytes = kSamples * sizeof(int16_t); // 2048
constexpr DWORD kWaitMs = 50;
constexpr DWORD kStopWaitMs = 2000;

// What one worker owns. Each start makes its own, so a worker that outlives the stop's wait
// reads only its own flags and buffers. The worker and the main thread hold it until each is
// done with it; the last one frees it.
struct Worker {
    volatile LONG refs;
    volatile LONG run;
    volatile LONG with_static;
    HMODULE module; // held while the worker runs, so its code stays mapped
    float mix[kSamples];
    int16_t pcm[kBuffers * kSamples];
    WAVEHDR headers[kBuffers];
};

void release(Worker* w) {
    if (InterlockedDecrement(&w->refs) == 0)
        delete w;
}

HANDLE g_thread = nullptr;
Worker* g_worker = nullptr;
volatile LONG g_static = 0;
// The static's noise generator, kept across blocks and flights.
volatile LONG g_seed = static_cast<LONG>(pcm::kSeed);

void play(Worker& w, HWAVEOUT device, HANDLE event) {
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& h = w.headers[i];
        std::memset(&h, 0, sizeof h);
        h.lpData = reinterpret_cast<LPSTR>(w.pcm + i * kSamples);
        h.dwBufferLength = kBufferBytes;
        waveOutPrepareHeader(device, &h, sizeof h);
        h.dwFlags |= WHDR_DONE; // the first pass fills and queues all four
    }
    while (InterlockedCompareExchange(&w.run, 0, 0) != 0) {
        for (int i = 0; i < kBuffers; ++i) {
            WAVEHDR& h = w.headers[i];
            if (!(h.dwFlags & WHDR_DONE))
                continue;
            // A library that fills less than the block must not replay the last one.
            std::memset(w.mix, 0, sizeof w.mix);
            ryxapi::ryx.ryx_audio_read(w.mix, kFrames);
            const bool with_static = InterlockedCompareExchange(&w.with_static, 0, 0) != 0;
            uint32_t seed = static_cast<uint32_t>(g_seed);
            pcm::convert(w.mix, w.pcm + i * kSamples, kSamples, with_static, seed);
            if (with_static)
                InterlockedExchange(&g_seed, static_cast<LONG>(seed));
            h.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            waveOutWrite(device, &h, sizeof h);
        }
        WaitForSingleObject(event, kWaitMs);
    }
    waveOutReset(device);
    for (WAVEHDR& h : w.headers)
        waveOutUnprepareHeader(device, &h, sizeof h);
}

DWORD WINAPI thread_main(void* param) {
    Worker* w = static_cast<Worker*>(param);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kChannels;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kChannels * 2;
    format.nAvgBytesPerSec = kRate * format.nBlockAlign;
    format.cbSize = 0;
    HWAVEOUT device = nullptr;
    // Without its event the worker could not wait for the buffers and would spin.
    const MMRESULT opened = event
                                ? waveOutOpen(&device, WAVE_MAPPER, &format,
                                              reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT)
                                : static_cast<MMRESULT>(MMSYSERR_NOMEM);
    if (opened != MMSYSERR_NOERROR) {
        ryxlog::write("audio: waveOutOpen failed (%u)", static_cast<unsigned>(opened));
    } else {
        play(*w, device, event);
        waveOutClose(device);
    }
    if (event)
        CloseHandle(event);
    HMODULE module = w->module;
    release(w);
    if (module)
        FreeLibraryAndExitThread(module, 0);
    return 0;
}

} // namespace

void start() {
    if (g_thread || !ryxapi::loaded())
        return;
    // The sound library stays for the life of the game once the device has been used: freed
    // with a core that brought it in, it would leave its device's threads, events and registry
    // keys behind at every reload.
    HMODULE winmm = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "winmm.dll", &winmm);
    ryxapi::ryx.ryx_audio_configure(kRate, kChannels);
    Worker* w = new (std::nothrow) Worker{};
    if (!w) {
        ryxlog::write("audio: %s", "thread creation failed");
        return;
    }
    w->refs = 2;
    InterlockedExchange(&w->run, 1);
    InterlockedExchange(&w->with_static, InterlockedCompareExchange(&g_static, 0, 0));
    // The worker holds the core while it runs: it ends inside the core's code.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCSTR>(&thread_main), &w->module))
        g_thread = CreateThread(nullptr, 0, &thread_main, w, 0, nullptr);
    if (!g_thread) {
        if (w->module)
            FreeLibrary(w->module);
        delete w;
        ryxlog::write("audio: %s", "thread creation failed");
        return;
    }
    g_worker = w;
    ryxlog::write("audio: %s", "started");
}

void stop() {
    InterlockedExchange(&g_static, 0);
    if (!g_thread)
        return;
    InterlockedExchange(&g_worker->with_static, 0);
    InterlockedExchange(&g_worker->run, 0);
    release(g_worker);
    g_worker = nullptr;
    // A worker stuck in the library is not waited for longer: it holds its own share of its
    // state and the core's code, and ends on its own.
    if (WaitForSingleObject(g_thread, kStopWaitMs) != WAIT_OBJECT_0)
        ryxlog::write("audio: the worker did not end in %lu ms",
                      static_cast<unsigned long>(kStopWaitMs));
    CloseHandle(g_thread);
    g_thread = nullptr;
    ryxlog::write("audio: stopped");
}

void set_static(bool on) {
    InterlockedExchange(&g_static, on ? 1 : 0);
    if (g_worker)
        InterlockedExchange(&g_worker->with_static, on ? 1 : 0);
}

} // namespace audio

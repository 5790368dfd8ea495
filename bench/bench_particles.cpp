// The particle update of a full effect (180 particles) for each kind, with the allocations made
// per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "graphics/particles.h"
#include "graphics/parts_links.h"
#include "graphics/renderer_batch.h"

namespace {

// Each run rebuilds the shared particle state for one kind, fills every slot, then times
// UpdateParticles alone. The replaced operator new bumps this counter, and its growth across the
// timed loop, divided by the iterations, becomes the reported figure.
std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions (see renderer_bench.cpp).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhaustion here, so a zero size asks for one
  // byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace velmora {
namespace {

void StartEffect(uint8_t kind) {
  ResetParticleLinks();
  AllocParticleGeometry();
  ParticleState& s = *GetParticleLinks().State;
  // Wipes what the previous run left, so it must come before the fields set below.
  s = ParticleState{};
  s.Count = kParticleCount;
  s.Speed = kind == 1 ? 20 : 110;
  s.Intensity = kind == 1 ? static_cast<uint16_t>(Sin100(20)) : 3;
  for (int i = 0; i < kParticleCount; ++i) {
    if (kind == 1) {
      ParticleColumns[static_cast<size_t>(i)] = static_cast<int16_t>(i);
      ParticleArray[static_cast<size_t>(i)].vx = -20.0f;
      ParticleArray[static_cast<size_t>(i)].vy = 60.0f;
      // With 180 particles, 4 * i runs from 0 to 716.
      SetStreakCorners(i, 4 * i, -400);
    } else {
      if (kind == 2) SpawnParticle2(i);
      else SpawnParticle3(i);
      SetParticleBoxCorners(i);
    }
  }
  s.Kind = kind;
}

void BM_UpdateParticles(benchmark::State& state) {
  const auto kind = static_cast<uint8_t>(state.range(0));
  StartEffect(kind);
  // Read after StartEffect so that setup allocations stay out of the count.
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    UpdateParticles();
    benchmark::DoNotOptimize(ParticleGeometry());
  }
  // Taken before state.counters is touched, since inserting a counter can itself allocate.
  const uint64_t allocations = g_allocations.load() - before;
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  FreeParticleGeometry();
}
BENCHMARK(BM_UpdateParticles)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();

// 100 particle instances (owned by 100 elements, the content's pool sizes) holding 1,000 live
// particles, and a stress case of 20,000, updated per 10 ms tick and drawn per frame through
// the instance path (VyParticleSystemInstance::update and draw), beside a plain loop in the
// same run and window that ages the same kind of particles in one flat array with the same
// arithmetic and random draws and sends the same quads straight to the engine's sprite batch.
// Also: 500 swaying elements ticked (every channel on), and the allocations made by steady
// emission (malloc, calloc and realloc counted while the instance path runs).
// Run headless: SDL_VIDEODRIVER=offscreen bench_particles. Goals: the instance path within
// 1.5x of the plain path (CPU time); the 1,000-particle update under 0.2 ms (2% of a tick);
// 500 swaying elements under 0.1 ms (1% of a tick); no allocation in steady emission.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/BenchSupport.h"
#include "platform/game/KRandom.h"
#include "platform/graphics/KGraphic.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "platform/window/KWindowD3D9.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/EWiggler.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/particles/VyParticleSystemInstance.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/engine/VyEngine.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"
#include "source/game/VyContent.h"

// ---- Allocation counting: the C library's allocator, counted while switched on -----------------

extern "C" void* __libc_malloc(size_t size);
// These are glibc's own entry points. The replacements below have to forward to them, since
// calling malloc by its plain name from inside the replacement would recurse without end.
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void __libc_free(void* pointer);

namespace {
// Both atomics are initialised at compile time, so they are already valid if something allocates
// before the program's dynamic initialisers run. They are atomic because other threads may
// allocate while counting is on.
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocations{0};
// Runs inside the allocator, so it must not allocate itself. Relaxed order is enough, as the
// counter guards no other data.
void countOne() {
    if (countingAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Defined in the executable with C linkage, this takes the place of the library's malloc for the
// process, so allocations made through operator new or from shared libraries are counted too.
extern "C" void* malloc(size_t size) {
    countOne();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    countOne();
    return __libc_calloc(count, size);
}
// Counts the call, whether or not the block ends up moving.
extern "C" void* realloc(void* pointer, size_t size) {
    countOne();
    return __libc_realloc(pointer, size);
}
// Replaced together with the others so that blocks go back to the allocator they came from. Frees
// are not counted.
extern "C" void free(void* pointer) {
    __libc_free(pointer);
}

namespace {

// Number of emitters on either path. setUpFor divides the requested total by it: 1,000 live
// particles become 10 per emitter.
constexpr int kInstances = 100;

void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

// An uncompressed 32-bit TGA spark, top row first.
std::string spark(int size) {
    // The 18 zero bytes are the header, and only the fields that differ from zero are set. Width
    // and height get just their low byte, so the size must stay below 256.
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = char(size);
    file[14] = char(size);
    file[16] = 32;
    file[17] = 0x28;
    // Each pixel is white with alpha 192. The explicit length of 4 fixes how many bytes are
    // appended. For size 8 the file comes to 18 + 64 * 4 = 274 bytes.
    for (int i = 0; i < size * size; ++i)
        file += std::string("\xff\xff\xff\xc0", 4);
    return file;
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
// Picks a value between two bounds that themselves move with progress: values 0 and 1 are the
// bounds at p = 0, values 2 and 3 those at p = 1. With {20, 60, 0, 10} and r = p = 0.5 the two
// ends give 40 and 5, and the result is 22.5.
float rangeAt(const VyParticleRange& range, float r, float p) {
    const float* v = range.values;
    return lerp(lerp(v[0], v[1], r), lerp(v[2], v[3], r), p);
}

// The plain path's emitter: the same state an instance keeps for emission, and its particles
// in one flat array shared by all emitters (a slice each).
struct PlainEmitter {
    float x = 0, y = 0;
    int clock = 0;
    // Starts at zero, so the first tick already emits.
    int countdown = 0;
    int first = 0;  // slice in the flat array
    // Live particles sit packed at first to first + count - 1, oldest first. The count must not
    // pass capacityPerEmitter, or births would land in the next emitter's slice.
    int count = 0;
};

// Holds the window, the engine and both particle paths, so that they are measured against the same
// objects. The instances are borrowed from the content's pool, hence the plain pointers; setUp
// hands them back.
struct Fixture {
    KWindowD3D9* window = nullptr;
    std::unique_ptr<VyResourceManager> manager;
    std::unique_ptr<VyEngine> engine;
    VySpriteBatch sprites;
    std::unique_ptr<VyContent> content;
    std::unique_ptr<VyScene> scene;
    std::unique_ptr<VySceneImage> picture;
    VyParticleSystem description;
    std::vector<std::unique_ptr<ESceneElement>> owners;
    std::vector<VyParticleSystemInstance*> instances;
    // The plain path.
    std::vector<PlainEmitter> plain;
    std::vector<VyParticle> flat;
    int capacityPerEmitter = 0;
    // Sway.
    std::vector<std::unique_ptr<ESceneElement>> swaying;

    // The steps depend on each other: the process moves into a fresh folder first, so that the
    // relative name spark.tga is found there later, and the sine and cosine tables are built
    // before either path computes a direction or a rotation.
    Fixture() {
        char folder[] = "/tmp/vy-particles-XXXXXX";
        if (!mkdtemp(folder) || chdir(folder) != 0)
            std::abort();
        writeFile("spark.tga", spark(8));
        initSystemServices();
        createFallbackArchive();
        buildSinCosTables();
        // The fixed seed starts the random sequence at the same point in each run.
        seedRandom(12345);
        window = new KWindowD3D9;
        window->setWindowedSize(1024, 768);
        if (!window->createGameWindow(1024, 768, 32, true, "particles bench"))
            std::abort();
        window->setMaxFrameRate(0);
        bench::startDrawingEngine(manager, engine, sprites);
        content = std::make_unique<VyContent>();
        content->particles.fill(VyParticlePools::START_INSTANCES, VyParticlePools::START_PARTICLES);
        scene = std::make_unique<VyScene>(content.get());
        picture = std::make_unique<VySceneImage>();
        picture->setTexture("spark.tga");
        picture->acquireTextures();
        // drawPlain uses the texture and its picture without checking them, so a failed load has
        // to stop the run here.
        if (!picture->currentTexture() || !picture->currentTexture()->picture)
            std::abort();
    }
    // Instances are cleared while their owners still exist, and the scene goes before the content
    // it was built on.
    ~Fixture() {
        for (VyParticleSystemInstance* instance : instances)
            instance->clear();
        picture->releaseTextures();
        owners.clear();
        swaying.clear();
        scene.reset();
        content.reset();
        engine.reset();
        manager.reset();
        delete window;
    }

    // Emitters spread over the screen, each with `live` particles in steady flow: one
    // emission of `perTick` particles every tick, each living live / perTick ticks.
    void setUp(int perTick, int live) {
        // Called again for each benchmark, so instances from the previous setup are cleared and
        // returned to the pool before their owners are destroyed below; they were started with
        // pointers to those owners.
        for (VyParticleSystemInstance* instance : instances) {
            instance->clear();
            content->particles.giveBackInstance(instance);
        }
        instances.clear();
        owners.clear();
        // Here live is the count per emitter, and a tick is a hundredth of a second. 200 live at 2
        // per tick must each last 100 ticks, which is 1 second; 10 live at 1 per tick last 0.1
        // seconds.
        const float lifeSeconds = float(live / perTick) / 100.0f;
        const std::string text = "Q 0 0 1 1\nE 0\nC " + std::to_string(perTick) + "\nL " + std::to_string(lifeSeconds) +
                                 "\nS 0 30\nT 0 30\nD 0 360\nV 20 60\nW 0 30\nX 8 16\nY 8 16\nN 0 90\nR 255 128\n";
        description.readText(text.c_str(), "", nullptr);
        description.image = picture.get();
        for (int i = 0; i < kInstances; ++i) {
            auto owner = std::make_unique<ESceneElement>();
            owner->init(scene.get(), ("emitter" + std::to_string(i)).c_str());
            // All the owners share the one description, which is why a new setup can change the
            // flow by reading its text again.
            owner->particleSystem = &description;
            // The remainders scatter the emitters without random draws, within x 32 to 991 and y
            // 32 to 731. Emitter 10 lands at x 970 % 960 + 32 = 42.
            owner->xValue.setNumber(float((i * 97) % 960) + 32);
            owner->yValue.setNumber(float((i * 61) % 700) + 32);
            // Has to come before the instance starts and before the plain emitters copy
            // transform.absX and absY below.
            owner->updateTransform();
            VyParticleSystemInstance* instance = content->particles.takeInstance();
            instance->start(owner.get(), true, nullptr, owner.get(), 0, 0, -1);
            instances.push_back(instance);
            // Moving the unique_ptr leaves the element at its address, so the pointers given to
            // start stay valid.
            owners.push_back(std::move(owner));
        }
        // The plain emitters at the same places, with room for their particles.
        capacityPerEmitter = live + perTick;
        plain.assign(kInstances, PlainEmitter{});
        // The slice has room for one emission beyond the live count because updatePlain adds
        // newborns before it removes the dead: 200 live at 2 per tick get 202 places. Assigning
        // afresh also wipes the previous setup's particles.
        flat.assign(std::size_t(kInstances * capacityPerEmitter), VyParticle{});
        for (int i = 0; i < kInstances; ++i) {
            plain[std::size_t(i)].x = owners[std::size_t(i)]->transform.absX.payload.number;
            plain[std::size_t(i)].y = owners[std::size_t(i)]->transform.absY.payload.number;
            plain[std::size_t(i)].first = i * capacityPerEmitter;
        }
        // Into steady flow.
        for (int t = 0; t < 2 * live / perTick + 2; ++t) {
            // Runs a little over two lifetimes, so that births and deaths have balanced before
            // timing starts: 22 ticks for 10 live at 1 per tick, 202 for 200 at 2.
            updateInstances();
            updatePlain();
        }
    }

    void updateInstances() {
        for (VyParticleSystemInstance* instance : instances)
            instance->update(2);
    }
    void drawInstances() {
        for (VyParticleSystemInstance* instance : instances)
            instance->draw(1.0f, false);
    }
    int liveInstances() const {
        int live = 0;
        for (VyParticleSystemInstance* instance : instances)
            live += instance->particles.count();
        return live;
    }

    // One tick of the plain path: the clock, one emission with the instance's random draws,
    // then ageing with compaction.
    void updatePlain() {
        const VyParticleSystem& d = description;
        for (PlainEmitter& e : plain) {
            // The clock wraps only once it has reached both the emission duration and the cycle
            // length. This happens before the progress is taken, so the wrapping tick counts as
            // progress 0.
            e.clock++;
            if (e.clock >= d.emissionDuration && e.clock >= d.cycleLength)
                e.clock = 0;
            const float p = float(e.clock) / float(d.emissionDuration);
            // A drawn period of 1 is used up by the next tick's decrement, so it means one
            // emission per tick.
            if (--e.countdown <= 0) {
                e.countdown = randomInRange(d.emissionPeriodMin, d.emissionPeriodMax);
                const int n = roundToInt(lerp(d.perEmissionMin, d.perEmissionMax, randomUnit()));
                // Births beyond the slice's capacity are dropped.
                for (int k = 0; k < n && e.count < capacityPerEmitter; ++k) {
                    VyParticle& q = flat[std::size_t(e.first + e.count)];
                    q.life = randomInRange(d.lifetimeMin, d.lifetimeMax);
                    // The birth region is a rectangular frame, with gi and fi as inner half sizes
                    // and go and fo as outer ones. The inner sizes are kept at 0.1 or more and the
                    // outer ones no smaller than the inner, so no strip below has a negative side.
                    const float gi = std::max(lerp(d.regionX.values[0], d.regionX.values[2], p), 0.1f);
                    const float go = std::max(lerp(d.regionX.values[1], d.regionX.values[3], p), gi);
                    const float fi = std::max(lerp(d.regionY.values[0], d.regionY.values[2], p), 0.1f);
                    const float fo = std::max(lerp(d.regionY.values[1], d.regionY.values[3], p), fi);
                    // The frame is cut into four strips that meet like a pinwheel without
                    // overlapping: two of area a above and below, two of area b at the sides. With
                    // go 30, gi 10, fo 20 and fi 10, a is 40 * 10 = 400 and b is 20 * 30 = 600,
                    // together 2,000, the area of the frame.
                    const float a = (go + gi) * (fo - fi);
                    const float b = (go - gi) * (fo + fi);
                    // Choosing the strip by its area spreads births evenly over the frame; in that
                    // example a strip of area b is picked 600 times in 2,000.
                    const float t = randomUnit() * (2 * a + 2 * b);
                    if (t < a) {
                        q.birthX = randomUnit() * (go + gi) - go;
                        q.birthY = randomUnit() * (fo - fi) - fo;
                    } else if (t < 2 * a) {
                        q.birthX = go - randomUnit() * (go + gi);
                        q.birthY = fo - randomUnit() * (fo - fi);
                    } else if (t < 2 * a + b) {
                        q.birthX = go - randomUnit() * (go - gi);
                        q.birthY = randomUnit() * (fo + fi) - fo;
                    } else {
                        q.birthX = randomUnit() * (go - gi) - go;
                        q.birthY = fo - randomUnit() * (fo + fi);
                    }
                    const unsigned short di = sinCosIndex(rangeAt(d.direction, randomUnit(), p));
                    const float speed = rangeAt(d.speed, randomUnit(), p);
                    // Velocity is in units per tick, since drawPlain multiplies it by the age in
                    // ticks.
                    q.velocityX = cosTable[di] * speed;
                    q.velocityY = sinTable[di] * speed;
                    // These draws are kept for the particle's whole life. Size and rotation then
                    // change smoothly with progress instead of jumping each frame.
                    q.widthRandom = randomUnit();
                    q.heightRandom = randomUnit();
                    q.rotationRandom = randomUnit();
                    // The ageing loop below also visits newborns, so they reach age 1 and get
                    // their progress in the same tick, before they can be drawn.
                    q.age = 0;
                    e.count++;
                }
            }
            // Survivors move down over the dead in order. The write position never passes the read
            // position, so no unread particle is overwritten.
            int kept = 0;
            for (int i = 0; i < e.count; ++i) {
                VyParticle& q = flat[std::size_t(e.first + i)];
                q.age++;
                if (q.age >= q.life)
                    continue;
                // Life is greater than age here, so the divisor cannot be zero and progress stays
                // below 1. A particle with life 10 is dropped on its tenth tick.
                q.progress = float(q.age) / float(q.life);
                if (kept != i)
                    flat[std::size_t(e.first + kept)] = q;
                kept++;
            }
            e.count = kept;
        }
    }

    // The plain path's draw: the same positions, sizes, angles, alphas and colours, the quads
    // straight to the sprite batch.
    void drawPlain() {
        const VyParticleSystem& d = description;
        VyTexture* texture = picture->currentTexture();
        KGraphic* graphic = texture->picture;
        float left, top, right, bottom;
        picture->frameRect(0, &left, &top, &right, &bottom);
        const float source[8] = {left, top, right, top, right, bottom, left, bottom};
        // One batch serves all the emitters, because they share a texture and a blend mode.
        sprites.beginBatch(texture, picture->blendMode);
        KBatch* batch = sprites.batch();
        for (const PlainEmitter& e : plain) {
            // Goes from newest to oldest, so within an emitter the oldest particle is drawn last.
            for (int i = e.count - 1; i >= 0; --i) {
                const VyParticle& q = flat[std::size_t(e.first + i)];
                const float g = float(q.age);
                const float pr = q.progress;
                // The position is worked out from birth each time, not accumulated, so drawing
                // changes no particle and can be repeated between updates.
                const float x = q.birthX + e.x + q.velocityX * g + d.gravityX * g * g * 0.5f;
                const float y = q.birthY + e.y + q.velocityY * g + d.gravityY * g * g * 0.5f;
                // hw and hh serve as the full sides of the quad below. A width value of 16 gives
                // hw 8, and at angle 0 and x 100 the quad spans 96 to 104.
                const float hw = 0.5f * rangeAt(d.width, q.widthRandom, pr);
                const float hh = 0.5f * rangeAt(d.height, q.heightRandom, pr);
                const unsigned short ai = sinCosIndex(rangeAt(d.rotation, q.rotationRandom, pr));
                float a = lerp(d.alpha[0], d.alpha[1], pr);
                // A fadeIn of 0 never enters the branch, because progress is not negative, so
                // there is no division by zero; fadeOut is covered likewise, as progress stays
                // below 1. With fadeIn 0.25 and progress 0.125 the alpha is halved.
                if (pr < d.fadeIn)
                    a = pr / d.fadeIn * a;
                if (pr > 1.0f - d.fadeOut)
                    a = (1.0f - pr) / d.fadeOut * a;
                graphic->setBlitColor(lerp(d.red[0], d.red[1], pr), lerp(d.green[0], d.green[1], pr),
                                      lerp(d.blue[0], d.blue[1], pr), a);
                const float c = cosTable[ai];
                const float s = sinTable[ai];
                float corners[8];
                // The first corner is the centre minus half of each side, with the width running
                // along (c, -s) and the height along (s, c). The others follow by adding whole
                // sides, in the same order as the source corners: top left, top right, bottom
                // right, bottom left.
                corners[0] = x - c * hw / 2 - s * hh / 2;
                corners[1] = y - c * hh / 2 + s * hw / 2;
                corners[2] = corners[0] + c * hw;
                corners[3] = corners[1] - s * hw;
                corners[4] = corners[2] + s * hh;
                corners[5] = corners[3] + c * hh;
                corners[6] = corners[0] + s * hh;
                corners[7] = corners[1] + c * hh;
                texture->batchQuad(batch, source, corners);
            }
        }
        sprites.endBatch();
    }

    void setUpSway() {
        // The benchmark library may call swayTick several times while it settles on an iteration
        // count; the elements are built once and kept.
        if (!swaying.empty())
            return;
        for (int i = 0; i < 500; ++i) {
            auto e = std::make_unique<ESceneElement>();
            e->init(scene.get(), ("sway" + std::to_string(i)).c_str());
            e->xValue.setNumber(float(i % 1000));
            e->yValue.setNumber(float(i % 700));
            e->wiggler = new EWiggler(e.get());
            EWiggler::Parameters& p = e->wiggler->parameters;
            p.enabled = 1;
            // Five periods from 2.0 to 2.4 keep neighbouring elements from swinging in step.
            p.swingPeriod = 2.0f + float(i % 5) * 0.1f;
            p.swingAmplitude = 4;
            p.swingRandomised = 1;
            p.scalePeriod = 3;
            p.scaleXAmount = 3;
            p.scaleYAmount = 3;
            p.scaleRandomised = 1;
            p.driftPeriod = 4;
            p.driftXRange = 6;
            p.driftYRange = 3;
            p.xWayPoints = 1;
            p.easedWayPoints = 1;
            p.alphaPeriod = 2;
            p.alphaAmount = 10;
            // Called once the parameters are filled in, so that it sees the final values.
            e->wiggler->setUp();
            swaying.push_back(std::move(e));
        }
    }
};

// Built on first use and never deleted, so the benchmarks share one window and engine for the life
// of the process.
Fixture& fixture() {
    static Fixture* made = new Fixture;
    return *made;
}

// Argument: live particles in all (1,000: 10 a tick for... see setUp; 20,000 the stress case).
void setUpFor(benchmark::State& state) {
    const int live = int(state.range(0));
    // 1,000 live: one a tick living 10 ticks per instance; 20,000: two a tick living 100 ticks.
    if (live <= 1000)
        fixture().setUp(1, live / kInstances);
    else
        fixture().setUp(2, live / kInstances);
}

void instanceUpdate(benchmark::State& state) {
    setUpFor(state);
    Fixture& f = fixture();
    // Counting starts after setUpFor, whose elements and arrays do allocate, and stops before the
    // counters are written, since adding entries to that map allocates as well.
    allocations = 0;
    countingAllocations = true;
    for (auto _ : state)
        f.updateInstances();
    countingAllocations = false;
    state.counters["live"] = f.liveInstances();
    // The total over all iterations of the run, not a figure per tick.
    state.counters["allocations"] = double(allocations.load());
    state.counters["pool_particles"] = f.content->particles.madeParticleCount();
}
BENCHMARK(instanceUpdate)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void plainUpdate(benchmark::State& state) {
    setUpFor(state);
    Fixture& f = fixture();
    for (auto _ : state)
        f.updatePlain();
    int live = 0;
    for (const PlainEmitter& e : f.plain)
        live += e.count;
    state.counters["live"] = live;
}
BENCHMARK(plainUpdate)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void instanceDraw(benchmark::State& state) {
    setUpFor(state);
    Fixture& f = fixture();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        f.drawInstances();
        // Ends the batch the instances drew into, so its quads are part of this frame. plainDraw
        // needs no such call, because drawPlain ends its own batch.
        f.engine->endBatch();
        // Waits until the GL work is complete, so its cost falls in the iteration that caused it
        // and not in a later one.
        glFinish();
    }
    state.counters["live"] = f.liveInstances();
}
BENCHMARK(instanceDraw)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void plainDraw(benchmark::State& state) {
    setUpFor(state);
    Fixture& f = fixture();
    for (auto _ : state) {
        f.window->setWorldView(0, 0, 0, 1, true);
        f.drawPlain();
        glFinish();
    }
}
BENCHMARK(plainDraw)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void swayTick(benchmark::State& state) {
    Fixture& f = fixture();
    f.setUpSway();
    for (auto _ : state) {
        for (auto& e : f.swaying)
            e->wiggler->tick();
    }
    // The 500 must match the number of elements made in setUpSway.
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(swayTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

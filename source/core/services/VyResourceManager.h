// The table of every resource by name, with one pool per resource kind. A resource is made on
// the first request for its name, loaded when its first reference is taken, unloaded when its
// last reference is dropped, and lives until the manager is deleted.
//
// The content-loader thread and the main thread both use the manager: the table, the list and
// every reference count change under resourceLock, and loads run under it too (a load that
// retains other resources takes it again on the same thread).
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "source/core/base/EArray.h"
#include "source/core/base/EProcessLocks.h"
#include "source/core/base/EProducer.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyFont.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/core/services/VyResource.h"
#include "source/core/services/VySound.h"
#include "source/core/services/VySpineAtlasResource.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/services/VyTexture.h"
#include "source/core/services/VyVideo.h"

class KWindow;
class VyAtlasList;
struct EValue;

// The table's buckets to begin with. Once it holds more resources than buckets, it has twice
// as many and one more: a name's chain stays short however many pictures a game has.
constexpr int RESOURCE_TABLE_BUCKETS = 6151;

// What the manager reaches through the engine object. The engine fills it in; tests make their
// own. Every field may change while the manager lives (the window is made after the manager).
struct VyResourceSettings {
    // The game's window, for the focus wait of a first retain; none: no wait. When null and
    // useGameWindow is set, the process-wide game base's window is asked instead.
    KWindow* window = nullptr;
    bool useGameWindow = true;
    // game.xml "RuntimeSoundLoading": finished sounds are released tick by tick.
    bool runtimeSoundLoading = false;
    // The engine's atlas descriptions, where atlas textures look their entries up; none: no
    // name has an atlas entry.
    VyAtlasList* atlases = nullptr;
    // game.cfg, where particle descriptions find their folder ("paths.particles"); none: the
    // default folder.
    VyConfiguration* gameConfiguration = nullptr;
    // What sounds read of the running game: whether a content is current and its fade level,
    // and the player's options (the "sfx" and "voice" volumes; none: both 0).
    bool hasContent = false;
    float contentFadeLevel = 1.0f;
    const EValue* options = nullptr;
};

class VyResourceManager {
public:
    // Empty table and pools; then the volume table "data/sounds/volumes.cfg" is obtained and
    // retained (read at once). The thread that makes the manager is the main thread: only
    // there does the focus wait pump the window's events.
    explicit VyResourceManager(const VyResourceSettings& settings = {});
    // Every resource in the table gets VyResource::dispose (no unload, counts not examined);
    // then the pools destroy their objects and the string buffer is freed.
    ~VyResourceManager();
    VyResourceManager(const VyResourceManager&) = delete;
    VyResourceManager& operator=(const VyResourceManager&) = delete;

    VyResourceSettings& settings() { return m_settings; }

    // The newest resource whose name text equals the given text, or null.
    VyResource* find(const char* name);

    // The getters: the existing resource of the name when it is of the getter's class, else a
    // new one from the kind's pool (never null for a name). A name held by a resource of an
    // unrelated class is a clash: it is logged and a resource of the right class is made beside
    // it, so a getter never hands back the wrong class.
    //
    // A picture: an existing plain texture, or (plainOnly clear) an existing atlas texture.
    VyTexture* getTexture(const char* name, bool plainOnly = false);
    VyAtlasTexture* getAtlasTexture(const char* name);
    // A configuration file; with retain set a new one is retained (so read) before it joins
    // the table.
    VyConfiguration* getConfiguration(const char* path, bool retain = false);
    // A sound by its full name, markers included; with retain set a new one is retained (so
    // loaded) before it joins the table.
    VySound* getSound(const char* name, bool retain);
    // A sound's variant by its name: getSound without a reference, except that a new one makes
    // no variants of its own.
    VySound* getVariantSound(const char* name);
    // A particle description by the path its user gives; a new one joins the table, then is
    // retained and so read at once (a description naming itself, or a cycle, finds it there).
    VyParticleSystem* getParticleSystem(const char* path);
    // A video clip by its path (bodies in VyVideo.cpp).
    VyVideo* getVideo(const char* path);
    // A skeletal animation's atlas and skeleton by its key (the atlas path without ".atlas"):
    // the existing resource or a new, empty one; not retained (a first retain reads it).
    VySpineAtlasResource* getSpineAtlas(const char* key);
    // A font by its ".ktext" description path; made without a reference (loaded at the first).
    VyFont* getFont(const char* path);

    // Takes a reference; the first one loads the resource (after the focus wait, except for
    // sounds). Null does nothing.
    void retain(VyResource* resource);
    // Drops a reference; at 0 (never below) the resource is unloaded and its stamp cleared.
    void release(VyResource* resource);

    // The HD switch: referenced atlas textures, plain textures and fonts are unloaded (stamps
    // cleared, counts kept); later reloaded from whatever packs are mounted then.
    void unloadTextures();
    void reloadTextures();

    // The game lost focus: every playing clip is paused and marked; regained: the marked ones
    // play again.
    void pauseVideos();
    void resumeVideos();

    // Sounds (their bodies live with the sound kind).
    void releaseFinishedSounds();
    void applyVolumes();
    void stopLoopingSounds();

    // Copies a path text into the append-only string buffer (kept for the manager's life).
    const char* storePath(const char* text) { return m_strings.storeString(text); }

    VyConfiguration* getVolumeTable() const { return m_volumeTable; }
    // The sound lists, the count and the list of every resource, read under resourceLock.
    EArray<VySound*>& loopingSounds() VY_REQUIRES(resourceLock) { return m_loopingSounds; }
    EArray<VySound*>& oneShotSounds() VY_REQUIRES(resourceLock) { return m_oneShotSounds; }
    int resourceCount() const VY_REQUIRES(resourceLock) { return m_count; }
    VyResource* firstResource() const VY_REQUIRES(resourceLock) { return m_listHead; }

    // The focus wait of a first retain: true when the window has focus (or there is no window),
    // false when the game is quitting. On the main thread the window's events are pumped; on
    // any other thread it sleeps on the window's focus flag, 10 ms at a time.
    bool waitForFocus();
    // True when a first retain would load at once: the window has focus, or there is none.
    bool hasFocus();

    // --- For the getters of every kind (their own files add getters through these) ---

    // Which existing resources a getter accepts for a name.
    using KindFilter = bool (*)(std::int32_t kind);
    // How a getter's new resource is made: taken from the kind's pool, init'ed with the name and
    // kind, the kind's own fields cleared. Runs under resourceLock.
    using Maker = VyResource* (*)(VyResourceManager* manager, const char* name, void* context);
    enum class RetainOnCreation {
        No,
        // Retained (so loaded) before it joins the table.
        BeforeInsertion,
        // Joins the table first, then is retained: a load that asks for its own name (a cycle)
        // finds it instead of making another.
        AfterInsertion,
    };
    // The getter pattern. kind: the kind of a new resource (sounds skip the focus wait; the
    // clash log line names it); accept decides which existing resources are handed back; a
    // resource of the name that accept refuses is a clash when clash() says so (it is logged;
    // a new resource is made).
    VyResource* getOrCreate(const char* name, std::int32_t kind, KindFilter accept, KindFilter clash, Maker make,
                            void* context, RetainOnCreation retain);

    // The pools of the kinds this manager owns.
    EProducer<VyTexture>& texturePool() { return m_textures; }
    EProducer<VyAtlasTexture>& atlasTexturePool() { return m_atlasTextures; }
    EProducer<VyConfiguration>& configurationPool() { return m_configurations; }
    EProducer<VyParticleSystem>& particleSystemPool() { return m_particleSystems; }
    EProducer<VySound>& soundPool() { return m_sounds; }
    EProducer<VyVideo>& videoPool() { return m_videos; }
    EProducer<VySpineAtlasResource>& spineAtlasPool() { return m_spineAtlases; }
    EProducer<VyFont>& fontPool() { return m_fonts; }

private:
    VyResource* findAccepted(const char* name, KindFilter accept, VyResource** clash) const VY_REQUIRES(resourceLock);
    void insert(VyResource* resource) VY_REQUIRES(resourceLock);
    // The reference step itself, under resourceLock; load says whether a first reference
    // loads (false after a quit request ended the focus wait).
    void retainLocked(VyResource* resource, bool load) VY_REQUIRES(resourceLock);
    static bool needsFocusWait(VyResource* resource);
    // The chain a name hash starts in.
    VyResource*& bucketOf(std::uint32_t hash) VY_REQUIRES(resourceLock) { return m_buckets[hash % m_buckets.size()]; }
    VyResource* bucketOf(std::uint32_t hash) const VY_REQUIRES(resourceLock) {
        return m_buckets[hash % m_buckets.size()];
    }
    // More buckets, each chain rebuilt from the all-resources list so that a newer resource of
    // a name still stands before an older one.
    void growBuckets() VY_REQUIRES(resourceLock);
    // The window whose focus first retains wait for (none: they never wait).
    KWindow* focusWindow();

    VyResourceSettings m_settings;
    std::thread::id m_mainThread;
    EStringBuffer m_strings;
    std::vector<VyResource*> m_buckets VY_GUARDED_BY(resourceLock) = std::vector<VyResource*>(RESOURCE_TABLE_BUCKETS);
    int m_count VY_GUARDED_BY(resourceLock) = 0;
    VyResource* m_listHead VY_GUARDED_BY(resourceLock) = nullptr;
    VyResource* m_listTail VY_GUARDED_BY(resourceLock) = nullptr;
    EProducer<VyTexture> m_textures;
    EProducer<VyAtlasTexture> m_atlasTextures;
    EProducer<VyParticleSystem> m_particleSystems;
    EProducer<VySound> m_sounds;
    EProducer<VyVideo> m_videos;
    EProducer<VySpineAtlasResource> m_spineAtlases;
    EProducer<VyFont> m_fonts;
    EProducer<VyConfiguration> m_configurations;
    VyConfiguration* m_volumeTable = nullptr;
    EArray<VySound*> m_loopingSounds VY_GUARDED_BY(resourceLock){10};
    EArray<VySound*> m_oneShotSounds VY_GUARDED_BY(resourceLock){10};
};

// Releases one reference by the release rule (at 0: unload and clear the stamp), for the
// places that drop a reference without a manager at hand.
void releaseResourceReference(VyResource* resource);

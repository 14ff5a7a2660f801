// Runs the bare SDL2 + OpenGL program, the game and the least-work scene program, each as a
// fresh process, in turns, and reports in milliseconds: process start to the first presented
// frame of the bare program and of the game, the game's steps before it; from a skipped splash
// to the engine's first frame and to the first frame that shows the first content's scene; and
// the least work that scene needs (its files read, its pictures decoded and uploaded, one frame
// presented) from an open window, the last two also in processor time (all threads), which a
// busy machine disturbs less; and that least work again with power-of-two textures, the layout
// of the engine's pictures. Medians (and minimums) of the runs, and the ratios.
//
//   bench_startup GAME_FOLDER [RUNS [SCENE_PATH]]
//
// GAME_FOLDER holds game.xml and data.pak; RUNS defaults to 10; SCENE_PATH is the first scene's
// folder and name (default "data/scenes/harbour/harbour", the demo's).
//
// The game runs windowed (an options file with fullscreen=0 in a fresh per-user folder).
// Headless: SDL_VIDEODRIVER=offscreen.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

long long monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string tagOf(const std::string& xml, const std::string& tag, const std::string& fallback) {
    const std::string open = "<" + tag + ">";
    const size_t start = xml.find(open);
    if (start == std::string::npos)
        return fallback;
    const size_t end = xml.find('<', start + open.size());
    return end == std::string::npos ? fallback : xml.substr(start + open.size(), end - start - open.size());
}

// Runs a program in a folder with extra environment; its output lines "name value" are
// returned, and the time just before it was started.
std::map<std::string, long long> run(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& folder, const std::vector<std::string>& environment,
                                     long long* started) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        std::exit(1);
    *started = monotonicNow();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(127);
        for (const std::string& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::map<std::string, long long> values;
    std::istringstream lines(output);
    std::string name;
    long long value = 0;
    while (lines >> name >> value)
        values[name] = value;
    return values;
}

struct Series {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }
    double minimum() const { return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end()); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_startup GAME_FOLDER [RUNS]\n");
        return 2;
    }
    const fs::path gameFolder = fs::absolute(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const std::string scenePath = argc > 3 ? argv[3] : "data/scenes/harbour/harbour";
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    const std::string bare = (here / "bench_startup_bare").string();
    const std::string game = (here / "bench_startup_game").string();
    const std::string leastScene = (here / "bench_startup_least_scene").string();

    std::ifstream xmlFile(gameFolder / "game.xml");
    std::stringstream xml;
    xml << xmlFile.rdbuf();
    const std::string safeName = tagOf(xml.str(), "SafeGameName", "TaldorGame");
    const std::string width = tagOf(xml.str(), "ScreenWidth", "1024");
    const std::string height = tagOf(xml.str(), "ScreenHeight", "768");

    std::map<std::string, Series> series;
    for (int i = 0; i < runs; i++) {
        long long started = 0;
        auto bareValues = run(bare, {width, height}, "", {}, &started);
        for (const char* step : {"main", "first_frame"}) {
            if (bareValues.count(step))
                series[std::string("bare: ") + step].add((bareValues[step] - started) / 1e6);
        }

        // A fresh per-user folder each run: windowed options, no lock left by another run.
        const fs::path home = fs::temp_directory_path() / ("vy-bench-startup-" + std::to_string(getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "data" / "Taldor" / safeName);
        fs::create_directories(home / "run");
        std::ofstream(home / "data" / "Taldor" / safeName / "options.cfg") << "fullscreen=0\n";
        auto gameValues =
            run(game, {}, gameFolder.string(),
                {"XDG_DATA_HOME=" + (home / "data").string(), "XDG_RUNTIME_DIR=" + (home / "run").string()}, &started);
        fs::remove_all(home);
        for (const char* step : {"main", "game_made", "window", "window_and_splash", "first_frame"}) {
            if (gameValues.count(step))
                series[std::string("game: ") + step].add((gameValues[step] - started) / 1e6);
        }
        for (const char* step : {"engine_frame_after_skip", "scene_frame_after_skip", "scene_frame_after_skip_cpu"}) {
            if (gameValues.count(step))
                series[std::string("game: ") + step].add(gameValues[step] / 1e6);
        }

        for (const char* layout : {"", "pow2"}) {
            const std::string prefix = *layout ? "least scene, pow2: " : "least scene: ";
            auto leastValues = run(leastScene, {scenePath, width, height, layout}, gameFolder.string(), {}, &started);
            if (leastValues.count("work_started") && leastValues.count("scene_frame")) {
                series[prefix + "pictures"].add(static_cast<double>(leastValues["pictures"]));
                series[prefix + "scene_frame"].add((leastValues["scene_frame"] - leastValues["work_started"]) / 1e6);
                series[prefix + "scene_frame_cpu"].add(leastValues["scene_frame_cpu"] / 1e6);
            }
        }
    }
    std::printf("%d runs of %s (%sx%s)\n", runs, gameFolder.c_str(), width.c_str(), height.c_str());
    std::printf("%-40s %10s %10s\n", "ms", "median", "min");
    for (const char* name :
         {"bare: main", "bare: first_frame", "game: main", "game: game_made", "game: window", "game: window_and_splash",
          "game: first_frame", "game: engine_frame_after_skip", "game: scene_frame_after_skip",
          "game: scene_frame_after_skip_cpu", "least scene: scene_frame", "least scene: scene_frame_cpu",
          "least scene: pictures", "least scene, pow2: scene_frame", "least scene, pow2: scene_frame_cpu"}) {
        auto found = series.find(name);
        if (found == series.end()) {
            std::printf("%-40s %10s\n", name, "-");
            continue;
        }
        std::printf("%-40s %10.2f %10.2f\n", name, found->second.median(), found->second.minimum());
    }
    const double bareMedian = series["bare: first_frame"].median();
    const double gameMedian = series["game: first_frame"].median();
    if (bareMedian > 0.0)
        std::printf("first splash frame / bare first frame: %.2fx\n", gameMedian / bareMedian);
    // The wait after the splash beside the least work, of the medians and of the minimums (a
    // busy machine lengthens some runs a lot, the quickest run of each little).
    const Series& scene = series["game: scene_frame_after_skip"];
    const Series& least = series["least scene: scene_frame"];
    if (least.median() > 0.0 && least.minimum() > 0.0)
        std::printf("first scene frame after the skip / least work: %.2fx, minimums %.2fx (goal 1.5x)\n",
                    scene.median() / least.median(), scene.minimum() / least.minimum());
    const Series& sceneCpu = series["game: scene_frame_after_skip_cpu"];
    const Series& leastCpu = series["least scene: scene_frame_cpu"];
    if (leastCpu.median() > 0.0 && leastCpu.minimum() > 0.0)
        std::printf("the same in processor time: %.2fx, minimums %.2fx\n", sceneCpu.median() / leastCpu.median(),
                    sceneCpu.minimum() / leastCpu.minimum());
    // The same beside the least work with the engine's texture layout (power-of-two sides).
    const Series& leastPow2 = series["least scene, pow2: scene_frame"];
    if (leastPow2.median() > 0.0 && leastPow2.minimum() > 0.0)
        std::printf("first scene frame after the skip / least work with power-of-two textures: %.2fx, minimums %.2fx\n",
                    scene.median() / leastPow2.median(), scene.minimum() / leastPow2.minimum());
    return 0;
}

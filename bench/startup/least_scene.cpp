// The least work that showing a scene needs, done plainly, for comparison with the game's wait
// from the end of its splash to the first frame of its first scene. In the game's folder, with
// its window already open and a first picture drawn and presented (as the splash leaves it), it reads from
// data.pak the scene's text file, the scripts a gameplay scene reads and every picture the
// scene names ("I" lines), decodes the pictures, uploads them as textures, draws each once and
// presents the frame. Prints the monotonic times (nanoseconds) at which that work started and
// at which the frame was presented, and the processor time (all threads) it took.
//
//   bench_startup_least_scene SCENE_PATH [WIDTH HEIGHT [pow2]]
//
// SCENE_PATH is the scene's folder and name without ".scene" ("data/scenes/harbour/harbour").
// With "pow2" each texture has sides rounded up to powers of two, the rest of it zero, as the
// engine's pictures have (the work the engine's texture layout adds to the least).
#include <GL/gl.h>
#include <SDL.h>
#include <png.h>
#include <unzip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

long long clockNow(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long monotonicNow() {
    return clockNow(CLOCK_MONOTONIC);
}

// A whole file of the pack, or false.
bool readEntry(unzFile pack, const std::string& path, std::vector<unsigned char>* data) {
    if (unzLocateFile(pack, path.c_str(), 0) != UNZ_OK)
        return false;
    unz_file_info info{};
    if (unzGetCurrentFileInfo(pack, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(pack) != UNZ_OK)
        return false;
    data->resize(info.uncompressed_size);
    const int read = unzReadCurrentFile(pack, data->data(), static_cast<unsigned>(data->size()));
    unzCloseCurrentFile(pack);
    return read == static_cast<int>(data->size());
}

struct Picture {
    GLuint texture = 0;
    int width = 0;
    int height = 0;
    // The texture's sides (those of the picture unless rounded up).
    int textureWidth = 0;
    int textureHeight = 0;
};

bool powerOfTwoTextures = false;

int powerOfTwo(int side) {
    int rounded = 1;
    while (rounded < side)
        rounded *= 2;
    return rounded;
}

// 8-bit RGBA pixels as a texture (of power-of-two sides, zero beyond the pixels, when asked).
void upload(const unsigned char* pixels, int width, int height, Picture* picture) {
    picture->width = width;
    picture->height = height;
    glGenTextures(1, &picture->texture);
    glBindTexture(GL_TEXTURE_2D, picture->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (!powerOfTwoTextures) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    const int textureWidth = powerOfTwo(width);
    const int textureHeight = powerOfTwo(height);
    std::vector<unsigned char> texture(std::size_t(textureWidth) * textureHeight * 4, 0);
    for (int y = 0; y < height; y++)
        std::memcpy(texture.data() + std::size_t(y) * textureWidth * 4, pixels + std::size_t(y) * width * 4,
                    std::size_t(width) * 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.data());
    picture->textureWidth = textureWidth;
    picture->textureHeight = textureHeight;
}

// Decodes a PNG file into 8-bit RGBA and uploads it as a texture.
bool loadPicture(const std::vector<unsigned char>& file, Picture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return false;
    upload(pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), picture);
    return true;
}

// Each picture as a quad at the top left, blended over what is there.
void draw(const std::vector<Picture>& pictures) {
    for (const Picture& picture : pictures) {
        const float u = picture.textureWidth > 0 ? float(picture.width) / float(picture.textureWidth) : 1.0f;
        const float v = picture.textureHeight > 0 ? float(picture.height) / float(picture.textureHeight) : 1.0f;
        glBindTexture(GL_TEXTURE_2D, picture.texture);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(u, 0);
        glVertex2f(static_cast<float>(picture.width), 0);
        glTexCoord2f(u, v);
        glVertex2f(static_cast<float>(picture.width), static_cast<float>(picture.height));
        glTexCoord2f(0, v);
        glVertex2f(0, static_cast<float>(picture.height));
        glEnd();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_startup_least_scene SCENE_PATH [WIDTH HEIGHT]\n");
        return 2;
    }
    const std::string scenePath = argv[1];
    const std::string sceneFolder = scenePath.substr(0, scenePath.rfind('/'));
    const int width = argc > 3 ? std::atoi(argv[2]) : 1024;
    const int height = argc > 3 ? std::atoi(argv[3]) : 768;
    powerOfTwoTextures = argc > 4 && std::string(argv[4]) == "pow2";

    // The window as the game's splash leaves it: open, with a frame presented.
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* window = SDL_CreateWindow("least scene", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window)
        return 1;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return 1;
    SDL_GL_SetSwapInterval(0);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A small picture drawn as the splash draws its logo, so that the driver has made what
    // drawing pictures needs before the timed work, as it has in the game by then.
    const std::vector<unsigned char> logo(5 * 3 * 4, 255);
    Picture splash;
    upload(logo.data(), 5, 3, &splash);
    glClear(GL_COLOR_BUFFER_BIT);
    draw({splash});
    SDL_GL_SwapWindow(window);
    glFinish();

    const long long started = monotonicNow();
    const long long startedCpu = clockNow(CLOCK_PROCESS_CPUTIME_ID);
    unzFile pack = unzOpen("data.pak");
    if (!pack)
        return 1;
    std::vector<unsigned char> sceneFile;
    if (!readEntry(pack, scenePath + ".scene", &sceneFile))
        return 1;
    std::vector<unsigned char> script;
    for (const std::string& path :
         {std::string("data/scripts/common_pre.script"), std::string("data/scripts/common_gameplay.script"),
          scenePath + ".script", std::string("data/scripts/common_post.script")})
        readEntry(pack, path, &script);

    // Every picture an "I" line names, in the scene's folder unless it names a folder.
    std::vector<Picture> pictures;
    std::istringstream lines(std::string(sceneFile.begin(), sceneFile.end()));
    std::vector<unsigned char> file;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 3 || line[0] != 'I' || line[1] != ' ')
            continue;
        std::string name = line.substr(2);
        while (!name.empty() && (name.back() == '\r' || name.back() == ' '))
            name.pop_back();
        const std::string path = name.find('/') == std::string::npos ? sceneFolder + "/" + name : name;
        Picture picture;
        if (readEntry(pack, path, &file) && loadPicture(file, &picture))
            pictures.push_back(picture);
    }
    unzClose(pack);

    // One frame showing every picture.
    glClear(GL_COLOR_BUFFER_BIT);
    draw(pictures);
    SDL_GL_SwapWindow(window);
    const long long presented = monotonicNow();
    const long long presentedCpu = clockNow(CLOCK_PROCESS_CPUTIME_ID);

    std::printf("pictures %zu\n", pictures.size());
    std::printf("work_started %lld\n", started);
    std::printf("scene_frame %lld\n", presented);
    std::printf("scene_frame_cpu %lld\n", presentedCpu - startedCpu);
    std::fflush(stdout);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

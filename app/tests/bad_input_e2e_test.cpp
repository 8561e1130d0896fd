// bad_input_e2e_test.cpp: the real program given bad input, one row a case: FIFOs,
// folders and devices where files belong, broken scripts, missing data, and (rows added
// with their features) full disks, read-only folders and bad settings.
//
// Each row runs in a fresh folder of its own ({dir}) that holds a link to the generated
// data/ unless the row says otherwise, and checks that the program ends (the harness
// kills it after kGuardSeconds and says so: a hang is the fault being looked for), its
// exit status, what standard error says, and which files must not be left behind.
//
// A row that needs something the machine may not offer (root, a mount) returns a reason
// from `skip`, and the row is skipped with that line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/test_files.h"
#include "test_support/wait_until.h"
#include "texture/tga_writer.h"

namespace {

// Far above any case's run (a few frames), far below "for ever".
constexpr int kGuardSeconds = 60;

const std::string kBinary = ORVAN_BINARY;
const std::string kBuildDir = kBinary.substr(0, kBinary.rfind('/'));

struct Outcome {
    bool ended = false;  // false: killed by the guard
    int status = -1;     // exit status; -1 for a signal
    std::string err;
};

// Runs argv in cwd with extra NAME=value words in the environment, stdin from /dev/null,
// standard output discarded, standard error kept.
Outcome run(const std::vector<std::string>& argv, const std::string& cwd,
            const std::vector<std::string>& env,
            const std::function<void(pid_t, const std::string&)>& during, long memoryLimitKb) {
    const std::string errPath = cwd + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_RDWR);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (memoryLimitKb > 0) {
            const struct rlimit limit = {rlim_t(memoryLimitKb) << 10, rlim_t(memoryLimitKb) << 10};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (during) during(pid, cwd);
    Outcome outcome;
    int raw = 0;
    outcome.ended = waitUntil([&] { return waitpid(pid, &raw, WNOHANG) == pid; },
                              std::chrono::seconds(kGuardSeconds), std::chrono::milliseconds(20));
    if (!outcome.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    if (outcome.ended && WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
    outcome.err = readFile(errPath);
    return outcome;
}

struct BadInputCase {
    const char* name;  // the test's name: letters, digits and '_'
    // Words of the command line after the program; "{dir}" stands for the row's folder.
    std::vector<std::string> args;
    int status;
    // Texts standard error must hold ({dir} replaced).
    std::vector<std::string> err;
    // Makes what the row needs in its folder (FIFOs, files), before the run.
    std::function<void(const std::string& dir)> prepare = nullptr;
    // NAME=value words added to the environment.
    std::vector<std::string> env = {};
    // Files that must not exist after the run ({dir} replaced).
    std::vector<std::string> absent = {};
    bool withData = true;  // {dir}/data links to the build's data/
    // The program to run ({dir} replaced); empty: the build's orvan.
    std::string program = "";
    // The working folder ({dir} replaced); empty: {dir}.
    std::string cwd = "";
    // A reason to skip the row on this machine, or empty.
    std::function<std::string()> skip = nullptr;
    // Done to the running program (signals), from the parent, right after it starts.
    std::function<void(pid_t pid, const std::string& dir)> during = nullptr;
    // Checks the folder after the run (files kept, files untouched).
    std::function<void(const std::string& dir)> after = nullptr;
    // The program's address space in KiB (ulimit -v); 0: unlimited. The address sanitizer's
    // shadow memory needs terabytes of it: there a row takes sanitizerEnv instead (the
    // sanitizer's own limits, below), and is skipped without one.
    long memoryLimitKb = 0;
    // Texts standard error must not hold.
    std::vector<std::string> errAbsent = {};
    // The status may also be 0: a second signal that comes once the shutdown the first
    // began is over finds nothing left to end.
    bool orShutDown = false;
    // NAME=value words for the environment in place of memoryLimitKb, under the sanitizer.
    std::vector<std::string> sanitizerEnv = {};
};

std::string expand(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The folder's data/ as links to the build's files, but `file` made by `make`.
std::function<void(const std::string&)> dataReplacing(
    const std::string& file, std::function<void(const std::string& path)> make) {
    return [file, make](const std::string& dir) {
        ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
        for (const char* name :
             {"tex.dat", "bg.dat", "bump0.dat", "bump1.dat", "bump2.dat", "bump3.dat", "bump4.dat",
              "bump5.dat", "intro0.dat", "intro1.dat", "intro2.dat", "intro3.dat"}) {
            const std::string path = dir + "/data/" + name;
            if (file == name) {
                make(path);
            } else {
                ASSERT_EQ(symlink((kBuildDir + "/data/" + name).c_str(), path.c_str()), 0);
            }
        }
    };
}

// An 8-bit grey TGA picture, all pixels 128.
void writeGreyTga(const std::string& path, int width, int height) {
    TgaImage image{width, height, TgaKind::GREY_8, false, {}, {}};
    image.pixels.assign(size_t(width) * height, 128);
    writeTgaFile(path, image);
}

void fifoAt(const std::string& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

// The program copied to {dir}/bin/, away from the build's data/; with `installed`, the
// build's data/ linked where an install keeps it, {dir}/share/orvan/data.
std::function<void(const std::string&)> programCopy(bool installed) {
    return [installed](const std::string& dir) {
        ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0755), 0);
        std::filesystem::copy_file(kBinary, dir + "/bin/orvan");
        if (!installed) return;
        ASSERT_EQ(system(("mkdir -p '" + dir + "/share/orvan'").c_str()), 0);
        ASSERT_EQ(symlink((kBuildDir + "/data").c_str(), (dir + "/share/orvan/data").c_str()), 0);
    };
}

std::string skipWhenInstalled() {
    return exists(std::string(ORVAN_DATA_DIR) + "/data/bump0.dat")
               ? "Orvan is installed on this machine: its data/ would be found"
               : "";
}

void makeFifo(const std::string& dir) {
    fifoAt(dir + "/p");
}

const std::string kTextureFailure = "Orvan: failed to load textures\n";

// Hidden temporary files (".NAME.PID.tmp") in the folder: partial files left behind.
std::vector<std::string> temporaryFiles(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.' && name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
            found.push_back(name);
    }
    return found;
}

// A capture run: Enter released on frame 7 arms captures of every frame from then on.
const std::vector<std::string> kCaptureRun = {
    "-res",       "512x384",  "-screencapture",       "1000000",
    "--headless", "--script", "{dir}/captures.script"};
void writeCaptureScript(const std::string& dir) {
    writeBytes(dir + "/captures.script", "6 keydown 13\n7 keyup 13\n");
}

// Whether the process has signal s waiting to be delivered (two of one kind that wait
// together are delivered as one).
bool signalPending(pid_t pid, int s) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("ShdPnd:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (s - 1)) & 1;
    }
    return false;
}

// Sends the signals, each as soon as the one before has been delivered, once captures are
// being written.
std::function<void(pid_t, const std::string&)> signalsDuringCaptures(std::vector<int> signals) {
    return [signals](pid_t pid, const std::string& dir) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
        while (!exists(dir + "/scrn1.tga") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        for (size_t i = 0; i < signals.size(); ++i) {
            while (i > 0 && signalPending(pid, signals[i - 1]) &&
                   std::chrono::steady_clock::now() < deadline) {
            }
            kill(pid, signals[i]);
        }
    };
}

void noTemporaryFileLeft(const std::string& dir) {
    EXPECT_TRUE(exists(dir + "/scrn0.tga")) << "no capture was written";
    EXPECT_EQ(temporaryFiles(dir), std::vector<std::string>{});
}

const BadInputCase kCases[] = {
    // Inputs that are no regular files: each fails at once, naming the file and its kind.
    {"ScriptFifo",
     {"--headless", "--frames", "5", "--script", "{dir}/p"},
     2,
     {"orvan: cannot read the script {dir}/p: a FIFO, not a regular file\n"},
     makeFifo},
    // A script far larger than any real one (8 GiB, sparse) is refused by its size.
    {"ScriptOfEightGibibytes",
     {"--headless", "--script", "{dir}/big.script"},
     2,
     {"orvan: cannot read the script {dir}/big.script: larger than the limit of 64 MiB\n"},
     [](const std::string& dir) {
         writeBytes(dir + "/big.script", "");
         ASSERT_EQ(truncate((dir + "/big.script").c_str(), off_t{8} << 30), 0);
     }},
    {"ScriptDirectory",
     {"--headless", "--frames", "5", "--script", "{dir}"},
     2,
     {"orvan: cannot read the script {dir}: a directory, not a regular file\n"}},
    {"TextureFifo",
     {"--headless", "--frames", "5", "-tex", "{dir}/p"},
     255,
     {"{dir}/p: a FIFO, not a regular file\n", kTextureFailure},
     makeFifo},
    {"BackgroundFifo",
     {"--headless", "--frames", "5", "-bg", "{dir}/p"},
     255,
     {"{dir}/p: a FIFO, not a regular file\n", kTextureFailure},
     makeFifo},
    {"BackgroundDirectory",
     {"--headless", "--frames", "5", "-bg", "{dir}"},
     255,
     {"{dir}: a directory, not a regular file\n", kTextureFailure}},
    {"TextureDevice",
     {"--headless", "--frames", "5", "-tex", "/dev/zero"},
     255,
     {"/dev/zero: a device, not a regular file\n", kTextureFailure}},
    {"BumpMapFifo",
     {"--headless", "--frames", "5"},
     255,
     {"data/bump2.dat: a FIFO, not a regular file\n", kTextureFailure},
     dataReplacing("bump2.dat", fifoAt),
     {},
     {},
     false},
    // The intro is not needed: its box, and the scene runs.
    {"IntroImageFifo",
     {"--headless", "--frames", "5"},
     0,
     {"data/intro1.dat: a FIFO, not a regular file\n",
      "Orvan: couldn't initialize the intro, skipping...\n"},
     dataReplacing("intro1.dat", fifoAt),
     {},
     {},
     false},

    {"IntroImageOfAnotherSize",
     {"--headless", "--frames", "5"},
     0,
     {"data/intro2.dat: size 128x64 not supported (the intro's pictures are 256x256)\n",
      "Orvan: couldn't initialize the intro, skipping...\n"},
     dataReplacing("intro2.dat", [](const std::string& path) { writeGreyTga(path, 128, 64); }),
     {},
     {},
     false},
    // Regular files that are no pictures of the kinds read, or of a size not taken.
    {"TextureNotAPicture",
     {"--headless", "--frames", "5", "-tex", "{dir}/notes.txt"},
     255,
     {"{dir}/notes.txt: not a TGA file of the supported kinds\n", kTextureFailure},
     [](const std::string& dir) { writeBytes(dir + "/notes.txt", "not a picture\n"); }},
    {"TextureOfAnotherSize",
     {"--headless", "--frames", "5", "-tex", "{dir}/odd.tga"},
     255,
     {"{dir}/odd.tga: size 3x4 not supported\n", kTextureFailure},
     [](const std::string& dir) { writeGreyTga(dir + "/odd.tga", 3, 4); }},
    // Sides more than 8:1 apart are no texture the board holds: refused at load with the
    // rule, never taken and left undrawn.
    {"TextureSidesTooFarApart",
     {"--headless", "--frames", "5", "-tex", "{dir}/long.tga"},
     255,
     {"{dir}/long.tga: size 256x16 not supported (the longer side may be at most 8 times the "
      "shorter)\n",
      "whose sides are powers of two from 1 to 256, the longer at most 8 times the shorter\n",
      kTextureFailure},
     [](const std::string& dir) { writeGreyTga(dir + "/long.tga", 256, 16); }},
    {"BumpMapSidesTooFarApart",
     {"--headless", "--frames", "5"},
     255,
     {"data/bump5.dat: size 16x256 not supported (the longer side may be at most 8 times the "
      "shorter)\n",
      kTextureFailure},
     dataReplacing("bump5.dat", [](const std::string& path) { writeGreyTga(path, 16, 256); }),
     {},
     {},
     false},

    // data/ from any folder: beside the program, in a moved install; none anywhere.
    {"DataBesideTheProgram", {"--headless", "--frames", "10"}, 0, {}, nullptr, {}, {}, false},
    {"DataBesideTheProgramFromRoot",
     {"--headless", "--frames", "10"},
     0,
     {},
     nullptr,
     {},
     {},
     false,
     "",
     "/"},
    {"DataOfAMovedInstall",
     {"--headless", "--frames", "10"},
     0,
     {},
     programCopy(true),
     {},
     {},
     false,
     "{dir}/bin/orvan"},
    {"DataNowhere",
     {"--headless", "--frames", "10"},
     255,
     {"orvan: cannot load {dir}/data/intro0.dat: No such file or directory\n",
      "orvan: data/ is looked for in {dir}, {dir}/bin, {dir}/share/orvan and " ORVAN_DATA_DIR
      "; none of them holds data/bump0.dat\n",
      "orvan: hint: run orvan from the folder that holds data/",
      "orvan: cannot load {dir}/data/tex.dat: No such file or directory\n", kTextureFailure},
     programCopy(false),
     {},
     {},
     false,
     "{dir}/bin/orvan",
     "",
     skipWhenInstalled},

    // Scripts are text: a NUL or control byte names its line; quotes stay short.
    {"ScriptNulByte",
     {"--headless", "--script", "{dir}/nul.script"},
     2,
     {"orvan: {dir}/nul.script:2: NUL byte at column 1: \\x00\n"},
     [](const std::string& dir) {
         writeBytes(dir + "/nul.script", std::string("1 keydown 32\n\0\n5 explode\n", 26));
     }},
    {"ScriptLongLine",
     {"--headless", "--script", "{dir}/long.script"},
     2,
     {"orvan: {dir}/long.script:2: unknown event '" + std::string(29, 'x') + "...': 5 " +
      std::string(75, 'x') + "...\n"},
     [](const std::string& dir) {
         writeBytes(dir + "/long.script", "1 keydown 32\n5 " + std::string(1 << 20, 'x') + "\n");
     }},
    {"ScriptEscapeSequence",
     {"--headless", "--script", "{dir}/escape.script"},
     2,
     {"orvan: {dir}/escape.script:1: control character \\x1b at column 3: 5 \\x1b]0;owned\\x07\n"},
     [](const std::string& dir) { writeBytes(dir + "/escape.script", "5 \x1b]0;owned\x07\n"); }},
    // Files that cannot be written: a capture's name that leads to a device is not written
    // through (the run goes on, status 0); shots that cannot be written end the run with 3.
    // Read-only folders and full disks need a mount: app/tests/output_e2e_test.cpp.
    {"CaptureNameLeadsToADevice",
     {"-screencapture", "3", "--headless", "--script", "{dir}/captures.script"},
     0,
     {"orvan: cannot write capture scrn0000.tga: not a regular file\n"},
     [](const std::string& dir) {
         ASSERT_EQ(symlink("/dev/full", (dir + "/scrn0000.tga").c_str()), 0);
         writeBytes(dir + "/captures.script",
                    "2 keydown 32\n3 keyup 32\n6 keydown 13\n"
                    "7 keyup 13\n14 keydown 27\n");
     }},
    {"ShotsIntoAFile",
     {"--headless", "--frames", "3", "--shots", "{dir}/not-a-folder"},
     3,
     {"orvan: cannot write {dir}/not-a-folder/frame000001.png: Not a directory; no more shots "
      "are written\n"},
     [](const std::string& dir) { writeBytes(dir + "/not-a-folder", "a file"); }},
    {"ShotsUnderProc",
     {"--headless", "--frames", "3", "--shots", "/proc/x"},
     3,
     {"orvan: cannot write /proc/x/frame000001.png: ", "; no more shots are written\n"}},

    // The message log's name taken by what is no file of its own: never waited for, never
    // written through; said once, and the run goes on to its specified end.
    {"ErrorFileFifo",
     {"--headless", "--frames", "20", "-tex", "nope.dat"},
     255,
     {"orvan: cannot write the message log error.txt: a FIFO, not a regular file; its "
      "messages are not kept\n",
      kTextureFailure},
     [](const std::string& dir) { fifoAt(dir + "/error.txt"); }},
    {"ErrorFileLink",
     {"--headless", "--frames", "5", "-tex", "nope.dat"},
     255,
     {"orvan: cannot write the message log error.txt: a symbolic link, not a regular file; "
      "its messages are not kept\n",
      kTextureFailure},
     [](const std::string& dir) {
         writeBytes(dir + "/victim.txt", "precious\n");
         ASSERT_EQ(symlink("victim.txt", (dir + "/error.txt").c_str()), 0);
     },
     {},
     {},
     true,
     "",
     "",
     nullptr,
     nullptr,
     [](const std::string& dir) { EXPECT_EQ(readFile(dir + "/victim.txt"), "precious\n"); }},

    // Signals that end the program: the first (SIGHUP, SIGQUIT and SIGPIPE as SIGTERM) ends it
    // through the normal shutdown; a second ends it at once. Neither leaves a partial file.
    {"SighupDuringCaptures",
     kCaptureRun,
     0,
     {},
     writeCaptureScript,
     {},
     {},
     true,
     "",
     "",
     nullptr,
     signalsDuringCaptures({SIGHUP}),
     noTemporaryFileLeft},
    {"SigquitDuringCaptures",
     kCaptureRun,
     0,
     {},
     writeCaptureScript,
     {},
     {},
     true,
     "",
     "",
     nullptr,
     signalsDuringCaptures({SIGQUIT}),
     noTemporaryFileLeft},
    {"SigpipeDuringCaptures",
     kCaptureRun,
     0,
     {},
     writeCaptureScript,
     {},
     {},
     true,
     "",
     "",
     nullptr,
     signalsDuringCaptures({SIGPIPE}),
     noTemporaryFileLeft},
    {"SecondSigtermDuringCaptures",
     kCaptureRun,
     -1,
     {},
     writeCaptureScript,
     {},
     {},
     true,
     "",
     "",
     nullptr,
     signalsDuringCaptures({SIGTERM, SIGTERM}),
     noTemporaryFileLeft,
     0,
     {},
     true},
    {"SigintThenSighupDuringCaptures",
     kCaptureRun,
     -1,
     {},
     writeCaptureScript,
     {},
     {},
     true,
     "",
     "",
     nullptr,
     signalsDuringCaptures({SIGINT, SIGHUP}),
     noTemporaryFileLeft,
     0,
     {},
     true},
    // Captures never replace an earlier run's: the numbering starts after the highest there.
    {"EarlierCapturesKept",
     {"-screencapture", "2", "--headless", "--script", "{dir}/captures.script"},
     0,
     {"orvan: captures are numbered from 8 on, after the capture files already in the "
      "folder\n"},
     [](const std::string& dir) {
         writeBytes(dir + "/scrn0000.tga", "old\n");
         writeBytes(dir + "/scrn7.tga", "older\n");
         writeBytes(dir + "/captures.script",
                    "2 keydown 32\n3 keyup 32\n6 keydown 13\n7 keyup 13\n14 keydown 27\n");
     },
     {},
     {},
     true,
     "",
     "",
     nullptr,
     nullptr,
     [](const std::string& dir) {
         EXPECT_EQ(readFile(dir + "/scrn0000.tga"), "old\n");
         EXPECT_EQ(readFile(dir + "/scrn7.tga"), "older\n");
         EXPECT_EQ(readFile(dir + "/scrn0008.tga").size(), 18u + 3u * 1024 * 768);
         EXPECT_TRUE(exists(dir + "/scrn0009.tga"));
     }},
    // What a process ended by SIGKILL left is removed by the next capture run.
    {"LeftoverOfAKilledRun",
     {"-screencapture", "1", "--headless", "--frames", "3"},
     0,
     {},
     [](const std::string& dir) {
         const pid_t child = fork();
         if (child == 0) _exit(0);
         waitpid(child, nullptr, 0);
         writeBytes(dir + "/.scrn0003.tga." + std::to_string(child) + ".tmp", "partial");
     },
     {},
     {},
     true,
     "",
     "",
     nullptr,
     nullptr,
     [](const std::string& dir) { EXPECT_EQ(temporaryFiles(dir), std::vector<std::string>{}); }},
    {.name = "LeftoverShotOfAKilledRun",
     .args = {"--headless", "--frames", "2", "--shots", "{dir}/shots"},
     .status = 0,
     .err = {},
     .prepare =
         [](const std::string& dir) {
             const pid_t child = fork();
             if (child == 0) _exit(0);
             waitpid(child, nullptr, 0);
             ASSERT_EQ(mkdir((dir + "/shots").c_str(), 0755), 0);
             writeBytes(dir + "/shots/.frame000001.png." + std::to_string(child) + ".tmp", "part");
         },
     .after =
         [](const std::string& dir) {
             EXPECT_EQ(temporaryFiles(dir + "/shots"), std::vector<std::string>{});
             EXPECT_TRUE(exists(dir + "/shots/frame000002.png"));
         }},

    // More events at one frame than the queue holds: every one is delivered, in order, and
    // the script's close after them is honoured (not the close 300 frames after the end).
    {.name = "TwoThousandEventsInOneFrame",
     .args = {"--headless", "--script", "{dir}/many.script"},
     .status = 0,
     .err = {},
     .prepare =
         [](const std::string& dir) {
             std::string script;
             for (int i = 0; i < 1000; ++i) script += "5 keydown 16\n5 keyup 16\n";
             writeBytes(dir + "/many.script", script + "5 close\n");
         },
     .errAbsent = {"orvan: the script has ended; closing\n"}},

    // Values from the command line are echoed escaped and cut (80 characters), as scripts'
    // lines are: no control byte reaches the terminal, no value fills it.
    {.name = "ResolutionWithControlBytes",
     .args = {"--headless", "--frames", "5", "-res", "\x1b]0;pwned\x07"},
     .status = 0,
     .err = {"\\x1b]0;pwned\\x07 is not a cool resolution.  I'll pick the highest resolution!"},
     .errAbsent = {"\x1b", "\x07"}},
    {.name = "RefreshRateOfTenThousandCharacters",
     .args = {"--headless", "--frames", "5", "-ref", std::string(10000, 'x')},
     .status = 0,
     .err = {std::string(77, 'x') + "... is not a cool refresh rate.  I'll make it 60Hz!"},
     .errAbsent = {std::string(78, 'x')}},
    {.name = "SizeWithControlBytes",
     .args = {"--headless", "--frames", "5", "--size", "\x1b[2J640x480"},
     .status = 2,
     .err = {"orvan: --size is WIDTHxHEIGHT from ", ", not '\\x1b[2J640x480'\n"},
     .errAbsent = {"\x1b"}},
    {.name = "FramesOfTenThousandCharacters",
     .args = {"--headless", "--frames", std::string(10000, '9') + "x"},
     .status = 2,
     .err = {"orvan: --frames needs a count of 1 or more, not '" + std::string(77, '9') +
             "...'\n"}},
    {.name = "UnknownOptionNameWithControlBytes",
     .args = {"--headless", "--\x1b]0;pwned\x07"},
     .status = 2,
     .err = {"orvan: unknown option --\\x1b]0;pwned\\x07 (orvan --help lists the options)\n"},
     .errAbsent = {"\x1b"}},
    {.name = "TextureNameWithControlBytes",
     .args = {"--headless", "--frames", "5", "-tex", "\x1b]0;pwned\x07.tga"},
     .status = 255,
     .err = {"/\\x1b]0;pwned\\x07.tga: No such file or directory\n", kTextureFailure},
     .errAbsent = {"\x1b"}},
    // Arguments the program skips, and counts that are no numbers, are said once; the run
    // goes on as specified.
    {.name = "UnknownProgramArgument",
     .args = {"--headless", "--frames", "5", "-text", "foo", "-ref", "60", "stray"},
     .status = 0,
     .err = {"orvan: skipped -text foo: none of the options -res, -ref, -screencapture, -tex "
             "and -bg\n",
             "orvan: skipped stray: none of the options"}},
    {.name = "CaptureCountNotANumber",
     .args = {"--headless", "--frames", "5", "-screencapture", "3abc"},
     .status = 0,
     .err = {"orvan: -screencapture takes a count of captures, not '3abc'; taking 3\n"}},
    {.name = "CaptureCountNegative",
     .args = {"--headless", "--frames", "5", "-screencapture", "-5"},
     .status = 0,
     .err = {"orvan: -screencapture takes a count of captures, not '-5'; taking 0\n"}},
    // A working folder whose data/ is broken is said before data/ is taken from elsewhere.
    {.name = "BrokenDataInTheWorkingFolder",
     .args = {"--headless", "--frames", "5"},
     .status = 0,
     .err = {"orvan: the working folder's data/ is broken (data/bump0.dat: a directory, not a "
             "regular file); taking "},
     .prepare =
         [](const std::string& dir) {
             ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
             ASSERT_EQ(mkdir((dir + "/data/bump0.dat").c_str(), 0755), 0);
         },
     .withData = false},

    // Memory that cannot be had at start-up: the specified failure, after a line that says
    // what could not be had (for the texture memory, how much and the setting choosing it).
    {.name = "TextureMemoryThatCannotBeHad",
     .args = {"--headless", "--frames", "5"},
     .status = 255,
     .err = {"orvan: tessra could not have the texture memory, 262144 KiB for each of 2 units "
             "(TESSRA_TEXMEM_KB chooses it)\n",
             "Orvan: couldn't initialize tessra\n"},
     .env = {"TESSRA_TEXMEM_KB=262144", "TESSRA_TMUS=2", "TESSRA_THREADS=2"},
     .memoryLimitKb = 200000},
    {.name = "SurfaceMemoryThatCannotBeHad",
     .args = {"--headless", "--frames", "5", "-screencapture", "2", "--size", "3840x2160"},
     .status = 255,
     .err = {"orvan: tessra could not have the ", " of a 3840x2160 surface\n",
             "Orvan: couldn't open display (3840x2160)\n"},
     .env = {"TESSRA_THREADS=2"},
     .memoryLimitKb = 100000,
     // No block of a 3840x2160 buffer's 16 MB: malloc's null comes back as it would.
     .sanitizerEnv = {"ASAN_OPTIONS=max_allocation_size_mb=10:allocator_may_return_null=1"}},

    // Board settings out of their range or not numbers: said once with the value taken; the
    // run goes on with it.
    {"SettingTextureMemoryBelowItsRange",
     {"--headless", "--frames", "5"},
     0,
     {"tessra: TESSRA_TEXMEM_KB=63 is out of its range 64 to 262144; taking 64\n"},
     nullptr,
     {"TESSRA_TEXMEM_KB=63"}},
    {"SettingThreadsAboveItsRange",
     {"--headless", "--frames", "5"},
     0,
     {"tessra: TESSRA_THREADS=1000 is out of its range 1 to 64; taking 64\n"},
     nullptr,
     {"TESSRA_THREADS=1000"}},
    {"SettingThreadsNotANumber",
     {"--headless", "--frames", "5"},
     0,
     {"tessra: TESSRA_THREADS=four is not a number; taking "},
     nullptr,
     {"TESSRA_THREADS=four"}},
    {"SettingUnitsAboveItsRange",
     {"--headless", "--frames", "5"},
     0,
     {"tessra: TESSRA_TMUS=3 is out of its range 1 to 2; taking 2\n"},
     nullptr,
     {"TESSRA_TMUS=3"}},
    {"SettingDitherAboveItsRange",
     {"--headless", "--frames", "5"},
     0,
     {"tessra: TESSRA_DITHER=7 is out of its range 0 to 1; taking 1\n"},
     nullptr,
     {"TESSRA_DITHER=7"}},
    {"SettingVectorWidthUnknown",
     {"--headless", "--frames", "5"},
     0,
     {"tessra: TESSRA_SIMD=bogus is not sse2, avx2 or avx512; taking "},
     nullptr,
     {"TESSRA_SIMD=bogus"}},
};

// gtest prints a row by its name, not its bytes.
void PrintTo(const BadInputCase& c, std::ostream* out) {
    *out << c.name;
}

class BadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, EndsWithItsStatusAndSaysWhy) {
    const BadInputCase& c = GetParam();
    if (c.skip) {
        const std::string reason = c.skip();
        if (!reason.empty()) GTEST_SKIP() << reason;
    }
    std::vector<std::string> env = c.env;
    long memoryLimitKb = c.memoryLimitKb;
#if defined(__SANITIZE_ADDRESS__)
    if (memoryLimitKb > 0 && c.sanitizerEnv.empty())
        GTEST_SKIP() << "a memory limit under the address sanitizer (whose operator new ends "
                        "the program rather than throw)";
    if (memoryLimitKb > 0) env.insert(env.end(), c.sanitizerEnv.begin(), c.sanitizerEnv.end());
    memoryLimitKb = 0;
#endif
    const std::string dir = tempPath(std::string("bad_input_") + c.name);
    std::system(("rm -rf '" + dir + "'").c_str());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    if (c.withData) {
        ASSERT_EQ(symlink((kBuildDir + "/data").c_str(), (dir + "/data").c_str()), 0);
    }
    if (c.prepare) c.prepare(dir);
    if (HasFatalFailure()) return;

    std::vector<std::string> argv{c.program.empty() ? kBinary : expand(c.program, dir)};
    for (const std::string& a : c.args) argv.push_back(expand(a, dir));
    const Outcome outcome =
        run(argv, c.cwd.empty() ? dir : expand(c.cwd, dir), env, c.during, memoryLimitKb);

    EXPECT_TRUE(outcome.ended) << "still running after " << kGuardSeconds << " s: " << outcome.err;
    if (!(c.orShutDown && outcome.status == 0)) {
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
    }
    for (const std::string& text : c.err) {
        EXPECT_NE(outcome.err.find(expand(text, dir)), std::string::npos)
            << "standard error lacks: " << expand(text, dir) << "\nit says:\n"
            << outcome.err;
    }
    for (const std::string& text : c.errAbsent) {
        EXPECT_EQ(outcome.err.find(text), std::string::npos)
            << "standard error holds: " << text << "\nit says:\n"
            << outcome.err;
    }
    for (const std::string& path : c.absent) {
        EXPECT_FALSE(exists(expand(path, dir))) << expand(path, dir) << " was left behind";
    }
    if (c.after) c.after(dir);
    std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BadInputCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

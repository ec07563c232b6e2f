// The runner's movie as a user gets it: the real binary and the real ffmpeg,
// the file checked with ffprobe and its frames decoded back to pictures.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run/runnerfixture.h"
#include "testtext.h"

extern char** environ;

using namespace runnertest;
using testtext::lines;

namespace {

// What ffprobe says of the movie's video stream, by field name; frames
// counted by decoding them all.
std::map<std::string, std::string> probe(const fs::path& movie) {
    const Result r = runProgram("ffprobe",
                                "-v error -select_streams v:0 -count_frames -show_entries "
                                "stream=codec_name,pix_fmt,width,height,nb_read_frames:format="
                                "duration,format_name -of default=noprint_wrappers=1 '" +
                                    movie.string() + "'");
    std::map<std::string, std::string> fields;
    for (const std::string& line : lines(r.out)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return fields;
}

// Every frame of the movie, decoded by ffmpeg, as pictures.
std::vector<QImage> decodeFrames(const fs::path& movie, const fs::path& dir) {
    fs::create_directories(dir);
    const Result r = runProgram(
        "ffmpeg", "-v error -i '" + movie.string() + "' " + (dir / "f%04d.png").string());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<QImage> frames;
    for (int i = 1; fs::exists(dir / QString::asprintf("f%04d.png", i).toStdString()); i++) {
        frames.emplace_back(
            QString::fromStdString((dir / QString::asprintf("f%04d.png", i).toStdString())));
    }
    return frames;
}

// How far two pictures differ in a rectangle: the mean over its blocks of 4 x
// 4 pixels of the largest difference of a color channel's block average, 0
// to 255. Averaging over blocks leaves out the encoder's small shifts of thin
// lines, not cells or a border that one picture has and the other has not.
double meanDifference(const QImage& a, const QImage& b, const QRect& rect) {
    constexpr int kBlock = 4;
    double sum = 0;
    int blocks = 0;
    for (int y0 = rect.top(); y0 + kBlock - 1 <= rect.bottom(); y0 += kBlock) {
        for (int x0 = rect.left(); x0 + kBlock - 1 <= rect.right(); x0 += kBlock) {
            int difference[3] = {0, 0, 0};
            for (int y = y0; y < y0 + kBlock; y++) {
                for (int x = x0; x < x0 + kBlock; x++) {
                    const QColor p = a.pixelColor(x, y);
                    const QColor q = b.pixelColor(x, y);
                    difference[0] += p.red() - q.red();
                    difference[1] += p.green() - q.green();
                    difference[2] += p.blue() - q.blue();
                }
            }
            sum += std::max({std::abs(difference[0]), std::abs(difference[1]),
                             std::abs(difference[2])}) /
                   double(kBlock * kBlock);
            blocks++;
        }
    }
    return sum / blocks;
}

// Pixels of the view's red text color in a rectangle.
int redPixels(const QImage& image, const QRect& rect) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); y++) {
        for (int x = rect.left(); x <= rect.right(); x++) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    }
    return n;
}

// The runner started in the background with its output in files.
pid_t startRunner(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = {const_cast<char*>(GR_RUNNER)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, GR_RUNNER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

}  // namespace

// 21 frames of a 2-day run: the start (step 0), every 15 steps up to 285 and
// the last step, 288. ffprobe finds an H.264 stream in yuv420p of the size
// asked for, with every frame; the frames show the run.
TEST(GranulomaRunMovieTest, ShortRunMakesAMovieOfItsFrames) {
    const fs::path dir = freshDir("movie");
    const fs::path movie = dir / "run.mp4";
    const Result r =
        runRunner(kParams + " -s 3 --days 2 --res 320x240 --movie " + movie.string() +
                      " --movie-interval 15 --fps 10 --png-interval 288 -o " + dir.string(),
                  "env -u DISPLAY -u WAYLAND_DISPLAY");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\nMovie: " + movie.string() +
                         " (21 frames, 2.10 s at 10 frames per "
                         "second)\n"),
              std::string::npos)
        << r.out;

    std::map<std::string, std::string> fields = probe(movie);
    EXPECT_EQ(fields["codec_name"], "h264");
    EXPECT_EQ(fields["pix_fmt"], "yuv420p");
    EXPECT_EQ(fields["width"], "320");
    EXPECT_EQ(fields["height"], "240");
    EXPECT_EQ(fields["nb_read_frames"], "21");
    EXPECT_NE(fields["format_name"].find("mp4"), std::string::npos) << fields["format_name"];
    EXPECT_NEAR(std::stod(fields["duration"].empty() ? "0" : fields["duration"]), 2.1, 0.01);

    const std::vector<QImage> frames = decodeFrames(movie, dir / "frames");
    ASSERT_EQ(frames.size(), 21u);
    const QImage& first = frames.front();
    const QImage& last = frames.back();
    ASSERT_EQ(last.size(), QSize(320, 240));
    // The tissue lies in the middle square of the wider picture, the
    // fixture's lesion at its centre (compartments 48 to 50): within 30
    // pixels of the centre the recruited cells of two days make the first and
    // the last frame differ, well above what the encoding changes (below 3,
    // as the comparison with the picture below shows).
    const QRect lesion(160 - 30, 120 - 30, 60, 60);
    EXPECT_GT(meanDifference(first, last, lesion), 4.0);
    // Below the caption the last frame is the picture the runner draws of the
    // same step (the encoding loses a little).
    const QImage picture(QString::fromStdString((dir / "002d00h00m.png").string()));
    ASSERT_EQ(picture.size(), QSize(320, 240));
    const QRect tissue(0, 40, 320, 200);
    EXPECT_LT(meanDifference(last, picture, tissue), 3.0);
    // The caption: the simulated day in the view's red at the top right,
    // which the picture does not have.
    const QRect caption(160, 0, 160, 24);
    EXPECT_GT(meanDifference(last, picture, caption), 10.0);
    EXPECT_GT(redPixels(last, caption), redPixels(picture, caption) + 100);
}

// The frames are drawn by the view of the pictures, with the border of -g.
TEST(GranulomaRunMovieTest, FramesDrawTheBorderOfTheDataSetAsked) {
    std::map<std::string, QImage> lastFrames;
    std::map<std::string, QImage> pictures;
    for (const std::string dataSet : {"CCL2", "TNF"}) {
        SCOPED_TRACE(dataSet);
        const fs::path dir = freshDir("movie_border_" + dataSet);
        const fs::path movie = dir / "run.mp4";
        const Result r =
            runRunner(kParams + " -s 3 --days 2 --movie-interval 144 --png-interval 288 -g " +
                      dataSet + " --movie " + movie.string() + " -o " + dir.string());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<QImage> frames = decodeFrames(movie, dir / "frames");
        ASSERT_EQ(frames.size(), 3u);
        lastFrames[dataSet] = frames.back();
        pictures[dataSet] = QImage(QString::fromStdString((dir / "002d00h00m.png").string()));
    }
    const QRect tissue(0, 60, 512, 452);
    // Each movie shows its own border: close to the picture of its data set,
    // far from the other's.
    EXPECT_LT(meanDifference(lastFrames["CCL2"], pictures["CCL2"], tissue), 3.0);
    EXPECT_LT(meanDifference(lastFrames["TNF"], pictures["TNF"], tissue), 3.0);
    EXPECT_GT(meanDifference(lastFrames["TNF"], pictures["CCL2"], tissue), 6.0);
}

// Writing frames draws from the visible copy of the tissue and changes nothing
// of the run.
TEST(GranulomaRunMovieTest, StatisticsAreTheSameWithAMovie) {
    const fs::path plain = freshDir("movie_plain");
    const fs::path filmed = freshDir("movie_filmed");
    const std::string common = kParams + " -s 12 -t 60 --csv-interval 1 -o ";
    ASSERT_EQ(runRunner(common + plain.string()).status, 0);
    const Result r = runRunner(common + filmed.string() + " --movie-interval 1 --movie " +
                               (filmed / "run.mp4").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(probe(filmed / "run.mp4")["nb_read_frames"], "61");
    const std::string csv = readFile(plain / "seed12.csv");
    EXPECT_EQ(lines(csv).size(), 61u);
    EXPECT_EQ(csv, readFile(filmed / "seed12.csv"));
}

// The file name reaches ffmpeg as a file name: no shell reads it, and ffmpeg
// takes no part of it for a protocol ("pipe:1" would be standard output).
TEST(GranulomaRunMovieTest, FileNameIsTakenLiterally) {
    const fs::path dir = freshDir("movie_names");
    for (const std::string name : {"pipe:1.mp4", "-y $(touch injected); x.mp4"}) {
        SCOPED_TRACE(name);
        const Result r = runRunner("-s 1 -t 3 '" + kParams + "' '--movie=" + name + "'",
                                   "cd " + dir.string() + " &&");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(probe(dir / name)["nb_read_frames"], "2");
        EXPECT_NE(r.out.find("Movie: " + name + " (2 frames, "), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(dir / "injected"));
}

// A movie that cannot be made is refused with one line and status 1 before
// the run, and leaves no file; the option checks themselves are in
// commandline_test.
TEST(GranulomaRunMovieTest, RefusedBeforeTheRun) {
    const fs::path dir = freshDir("movie_refused");
    const fs::path movie = dir / "run.mp4";
    struct Case {
        const char* name;
        std::string args;
        std::string env;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"no ffmpeg on the PATH", "", "env PATH=",
         "A movie needs the program ffmpeg (Debian package ffmpeg), which is not on the PATH.\n"},
        {"odd height", "--res 320x241", "",
         "A movie needs an even width and height (H.264 in yuv420p), not 320x241: give --res "
         "even sides.\n"},
        {"run refused after the checks", "-t 67108865", "",
         "The number of time steps, 67108865, is above 67108864, the last step a run can "
         "reach.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r =
            runRunner(kParams + " -s 1 --movie " + movie.string() + " " + c.args, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(movie));
    }
}

// An ffmpeg that fails on the way: said once, the run goes on to its end and
// its statistics, the summary names no movie, and the status is 1.
TEST(GranulomaRunMovieTest, EncoderThatFailsIsReported) {
    const fs::path dir = freshDir("movie_failing");
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\nexit 3\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    const fs::path movie = dir / "run.mp4";
    const Result r =
        runRunner(kParams + " -s 1 -t 20 --csv-interval 1 --movie-interval 1 --movie " +
                      movie.string() + " -o " + dir.string(),
                  "env PATH=" + bin.string() + ":" + std::getenv("PATH"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The movie '" + movie.string() +
                         "' could not be written: ffmpeg ended with status 3.\n");
    EXPECT_NE(r.out.find("Final step: 20 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Movie:"), std::string::npos) << r.out;
    EXPECT_EQ(lines(readFile(dir / "seed1.csv")).size(), 21u);
}

// Ctrl+C (SIGINT to the runner and ffmpeg, the terminal's foreground
// processes), kill (SIGTERM to the runner) or a batch system's time limit
// (SIGTERM to every process of the job) in the middle of a run: the runner
// finishes the movie of the frames so far, says so, and ends by the signal.
// The file plays as soon as the runner has ended.
TEST(GranulomaRunMovieTest, InterruptedRunLeavesAPlayableMovie) {
    struct Case {
        const char* name;
        int signal;
        bool toEncoder;
    };
    for (const Case& c : {Case{"Ctrl+C", SIGINT, true}, Case{"kill", SIGTERM, false},
                          Case{"batch system", SIGTERM, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = freshDir("movie_interrupted");
        const fs::path movie = dir / "run.mp4";
        // Far more steps than the test waits for.
        const pid_t pid = startRunner({kParams, "-s", "5", "-t", "1000000", "--movie-interval", "1",
                                       "--movie", movie.string()},
                                      dir / "out.txt", dir / "err.txt");
        ASSERT_GT(pid, 0);
        // ffmpeg writes the file's header once it has the first frame.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::error_code error;
        while (!(fs::exists(movie) && fs::file_size(movie, error) > 0) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_GT(fs::file_size(movie, error), 0u);
        if (c.toEncoder) {
            // ffmpeg is the runner's only child.
            const std::string pidText = std::to_string(pid);
            const std::string children =
                readFile("/proc/" + pidText + "/task/" + pidText + "/children");
            ASSERT_FALSE(children.empty());
            ASSERT_EQ(::kill(std::stoi(children), c.signal), 0);
        }
        ASSERT_EQ(::kill(pid, c.signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);

        EXPECT_EQ(readFile(dir / "out.txt"), "");
        const std::string err = readFile(dir / "err.txt");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(err, match,
                                     std::regex("Interrupted at step ([0-9]+) \\([0-9dhm]+\\): "
                                                "the movie '(.*)' holds its ([0-9]+) frames so "
                                                "far\\.\n")))
            << err;
        EXPECT_EQ(match[2].str(), movie.string());
        // A frame of step 0 and one of every step up to the last one.
        EXPECT_EQ(std::stoi(match[3].str()), std::stoi(match[1].str()) + 1);
        std::map<std::string, std::string> fields = probe(movie);
        EXPECT_EQ(fields["codec_name"], "h264");
        EXPECT_EQ(fields["nb_read_frames"], match[3].str());
    }
}

#include "run/moviewriter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "params/modelconstants.h"
#include "run/writeall.h"

extern char** environ;

namespace {

using ModelConstants::kMinutesPerStep;
using ModelConstants::kStepsPerDay;

std::string number(double value) {
    return QString::number(value, 'g', 10).toStdString();
}

}  // namespace

MovieWriter::MovieWriter(const std::string& path, int width, int height, double fps)
    : _path(path), _width(width), _height(height), _fps(fps) {}

MovieWriter::~MovieWriter() {
    finish(nullptr);
}

std::string MovieWriter::findEncoder() {
    return QStandardPaths::findExecutable("ffmpeg").toStdString();
}

std::vector<std::string> MovieWriter::arguments(const std::string& program) const {
    const std::string size = std::to_string(_width) + "x" + std::to_string(_height);
    // The output is named with its protocol so that ffmpeg takes no part of
    // the user's file name for an option or another protocol ("pipe:", "-").
    // Colors are converted and tagged as BT.709, the matrix players assume.
    return {program,
            "-hide_banner",
            "-loglevel",
            "error",
            "-f",
            "rawvideo",
            "-pixel_format",
            "rgb24",
            "-video_size",
            size,
            "-framerate",
            number(_fps),
            "-i",
            "pipe:0",
            "-vf",
            "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
            "-colorspace",
            "bt709",
            "-color_primaries",
            "bt709",
            "-color_trc",
            "bt709",
            "-c:v",
            "libx264",
            "-preset",
            "medium",
            "-crf",
            "18",
            "-movflags",
            "+faststart",
            "-f",
            "mp4",
            "-y",
            "file:" + _path};
}

bool MovieWriter::start(std::string* pError) {
    const std::string program = findEncoder();
    if (program.empty()) {
        *pError = "The program ffmpeg is not on the PATH.";
        return false;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *pError = std::string("No pipe to ffmpeg: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    // The runner's standard output carries its summary, nothing of ffmpeg's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // ffmpeg ends only when its input ends, so that the file is complete in
    // any case but its own SIGKILL: SIGINT and SIGTERM stay blocked in it. A
    // Ctrl+C in the terminal, or a signal sent to every process of a job (as
    // a batch system does at its time limit), leaves the ending to the
    // runner, which closes the input then or, killed, by its death.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // The arguments go to ffmpeg as they are: no shell sees the file name.
    const std::vector<std::string> args = arguments(program);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const int result =
        posix_spawn(&_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[0]);
    if (result != 0) {
        ::close(pipeEnds[1]);
        _pid = -1;
        *pError = "ffmpeg could not be started: " + std::string(std::strerror(result));
        return false;
    }
    _input = pipeEnds[1];
    // A write to an ffmpeg that has ended fails with EPIPE instead of ending
    // the runner; the run goes on and finish() reports the movie.
    _oldPipeHandler = ::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool MovieWriter::addFrame(const QImage& frame) {
    if (_input < 0) {
        return false;
    }
    QImage rgb = frame.convertToFormat(QImage::Format_RGB888);
    if (rgb.width() != _width || rgb.height() != _height) {
        rgb = rgb.scaled(_width, _height);
    }
    // Rows of a QImage are padded to four bytes; ffmpeg takes them packed.
    const std::size_t row = static_cast<std::size_t>(_width) * 3;
    _buffer.resize(row * _height);
    for (int y = 0; y < _height; y++) {
        std::memcpy(_buffer.data() + row * y, rgb.constScanLine(y), row);
    }
    if (!writeAll(_input, _buffer.data(), _buffer.size())) {
        ::close(_input);
        _input = -1;
        return false;
    }
    _frames++;
    return true;
}

bool MovieWriter::finish(std::string* pError) {
    if (!_finished) {
        _finished = true;
        if (_input >= 0) {
            ::close(_input);
            _input = -1;
        }
        if (_pid > 0) {
            int status = 0;
            pid_t ended;
            do {
                ended = ::waitpid(_pid, &status, 0);
            } while (ended < 0 && errno == EINTR);
            _pid = -1;
            if (ended < 0) {
                _finishError = std::string("ffmpeg was lost: ") + std::strerror(errno);
            } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                _complete = true;
            } else if (WIFEXITED(status)) {
                _finishError = "ffmpeg ended with status " + std::to_string(WEXITSTATUS(status));
            } else {
                _finishError = "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
            }
            ::signal(SIGPIPE, _oldPipeHandler);
        } else {
            _finishError = "ffmpeg did not run";
        }
    }
    if (pError) {
        *pError = _finishError;
    }
    return _complete;
}

QString MovieWriter::dayText(int step) {
    const int minutes = (step % kStepsPerDay) * kMinutesPerStep;
    return QString("Day %1, %2:%3")
        .arg(step / kStepsPerDay)
        .arg(minutes / 60, 2, 10, QChar('0'))
        .arg(minutes % 60, 2, 10, QChar('0'));
}

#pragma once

#include <sys/types.h>

#include <QString>
#include <string>
#include <vector>

class QImage;

// A movie of a run: H.264 in an MP4 file, pixel format yuv420p so that
// browsers and presentation software play it. The ffmpeg program encodes it
// from raw RGB frames written to its standard input. A separate program
// rather than the FFmpeg libraries: the encoder runs beside the model on the
// other core, the build needs no FFmpeg headers whose interface changes from
// release to release, and an encoder that fails cannot take the run down.
//
// ffmpeg finishes the file when its input ends: at finish(), or when the
// runner dies. Ctrl+C and SIGTERM do not reach it (start() says how); the
// runner, told of them, calls finish() before it ends. The file is complete
// once finish() returns true.
class MovieWriter {
public:
    // width and height must be even (yuv420p halves both for the colors).
    MovieWriter(const std::string& path, int width, int height, double fps);
    // Finishes the movie if that was not done.
    ~MovieWriter();

    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // The ffmpeg program on the PATH, or an empty text when there is none.
    static std::string findEncoder();
    // Starts ffmpeg (found on the PATH); false and why when it cannot run.
    bool start(std::string* pError);
    // Writes one frame, converted to the movie's size when it has another;
    // false once ffmpeg takes no more frames (it has ended: finish() says why).
    bool addFrame(const QImage& frame);
    // Closes ffmpeg's input and waits until it has written the file; false
    // and why (pError may be null) when it did not end well. Returns the
    // same on later calls.
    bool finish(std::string* pError);

    const std::string& path() const { return _path; }
    int frames() const { return _frames; }
    double fps() const { return _fps; }
    // The length of the movie in seconds.
    double seconds() const { return _frames / _fps; }

    // The simulated time written on a frame of this step: "Day 12, 06:00".
    static QString dayText(int step);

private:
    // The command line of ffmpeg for this movie, program name first.
    std::vector<std::string> arguments(const std::string& program) const;

    std::string _path;
    int _width;
    int _height;
    double _fps;
    int _frames = 0;
    pid_t _pid = -1;
    int _input = -1;  // the write end of ffmpeg's standard input
    bool _finished = false;
    bool _complete = false;
    std::string _finishError;
    std::vector<unsigned char> _buffer;
    // What SIGPIPE did before ffmpeg ran.
    void (*_oldPipeHandler)(int) = nullptr;
};

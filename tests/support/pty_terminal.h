// A pseudo-terminal that plays the terminal for orbel-tty in the tests: it runs the program on
// the terminal side, keeps every byte the program writes, answers the program's requests as a
// terminal with or without sixel images would (or not at all), and types keys.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// How the played terminal answers the device attributes request (CSI c), the text-area-size
// request (CSI 14 t) and the graphics attributes request (CSI ? 2 ; 1 ; 0 S).
enum class PtyAnswers {
    sixel,   // attributes with 4 (a VT340), and the size in pixels
    plain,   // attributes without 4 (a VT220), and the size in pixels
    kitty,   // the kitty graphics query answered OK, attributes without 4, the size in pixels
    silent,  // no answer to anything
};

struct PtyTerminalSize {
    int columns = 100, lines = 36;
    // The pixel fields of the terminal's size (TIOCGWINSZ); 0 leaves them unknown.
    int pixel_width = 0, pixel_height = 0;
    // The text area in pixels as the size request is answered; 0: the request goes unanswered.
    int answered_width = 0, answered_height = 0;
    // The largest image as the graphics attributes request is answered; 0: unanswered.
    int image_width_max = 0, image_height_max = 0;
};

class PtyTerminal {
   public:
    // Starts `program` with `args` in `dir` on a new pseudo-terminal of `size`, its controlling
    // terminal and standard input; its standard output goes to dir/report.txt, its error stream
    // to dir/errors.txt.
    PtyTerminal(const std::string& program, const std::vector<std::string>& args,
                const std::filesystem::path& dir, PtyTerminalSize size, PtyAnswers answers);
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Reads what the program writes (answering its requests) until `done` holds for the bytes
    // so far, up to `limit`; false when the time ran out or the program ended first.
    bool wait_for(const std::function<bool(const std::string&)>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Types `keys` as the terminal would send them.
    void type(const std::string& keys);
    // Gives the terminal a new size, as a window that is resized does (the program gets
    // SIGWINCH); the requests are answered with it from now on.
    void resize(PtyTerminalSize size);
    // Waits (at most 10 seconds, then kills it) for the program to end; its exit status, or
    // 128 + the signal.
    int wait_exit();

    // Every byte the program wrote on the terminal so far.
    const std::string& output() const { return output_; }

   private:
    void answer_requests();

    int master_ = -1;
    pid_t pid_ = -1;
    PtyAnswers answers_;
    PtyTerminalSize size_;
    std::string output_;
    std::size_t scanned_ = 0;  // output_ looked through for requests up to here
};

// The sixel images (each a whole DCS ... ST sequence) in `bytes`, in order.
std::vector<std::string> sixel_images(const std::string& bytes);

// An image sent by the kitty graphics protocol, as the terminal reads it: the keys of its first
// command and its pixels, 24-bit RGB rows from the top (empty when they cannot be read: a broken
// chunk, base64 or zlib stream, or a size that does not match).
struct KittyImage {
    std::string keys;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// The images transmitted (a=T) in `bytes`, in order, their chunks joined.
std::vector<KittyImage> kitty_images(const std::string& bytes);

// True when `bytes` hold a Unicode braille character in UTF-8 with some dot set.
bool has_braille(const std::string& bytes);

// The console as the setup dialogues and the data reader see it, and number conversion that
// never lets a non-finite or out-of-range value through.
//
// Questions go to the standard output; answers are lines of the standard input. When the data
// were read from the standard input, the application has put the controlling terminal in its
// place, so answers come from the keyboard; without a terminal the input simply stays ended and
// every answer is empty.
#pragma once

#include <string>

// Longest answer kept, in characters; the rest of a longer line is read and discarded.
inline constexpr std::size_t console_answer_max = 79;

// Flushes the standard output (so the question shows in a pipe too), then reads one answer line:
// at most console_answer_max characters are kept, the line end and a carriage return before it
// are removed. Returns false, with `answer` empty, when the input has ended.
bool console_read_answer(std::string& answer);

// True once console_read_answer has met the end of the input: a dialogue that would ask the same
// question again can never get a different answer.
bool console_input_ended();

// For a retry loop that cannot end because the input has ended: writes "setup dialogue: no more
// answers on the standard input\n" on the standard error stream and ends the program with
// status 1.
[[noreturn]] void console_give_up();

// Reads a real at `*text` as strtod does (leading white space skipped), for data lines; on success
// advances *text past it. A number that is not finite (nan, inf, or out of range) is not a number
// here.
bool scan_real(const char*& text, double& value);

// The same for the text from `*text` to `end`, where *end must be a NUL byte and no NUL comes
// before it: it accepts exactly what strtod accepts in the C locale (blanks, a sign, decimal and
// hexadecimal forms, an exponent only when digits follow it) and gives the same correctly
// rounded value, but reads the decimal forms without strtod's cost (plain decimals of up to 15
// digits directly, the others with std::from_chars).
bool scan_real(const char*& text, const char* end, double& value);

// Reads up to two reals from an answer exactly as "%lf %lf" does; returns how many were read (0
// to 2). A NaN counts as no number (it would pass every range check); an infinite value (from
// "inf" or "1e400") is read, for the caller's range check to refuse. A value that is not read
// leaves its variable unchanged.
int scan_two_reals(const std::string& answer, double& first, double& second);

// Reads an integer the way "%d" does (the same characters are taken); values beyond the range of
// int are limited to it instead of being undefined. Returns false (value unchanged) when no number
// is there.
bool scan_int(const std::string& answer, int& value);

// The leading real of a text, exactly as atof reads it: 0.0 when there is none, and 0.0 for a
// NaN; an infinite value is returned, for the caller's range check.
double text_to_real(const char* text);

// The leading real of a text, like atof (0.0 when there is none), for callers that must refuse
// rather than replace a non-finite number: returns false, `value` unchanged, when the leading
// number is nan, inf or beyond the range of a double.
bool text_to_finite_real(const char* text, double& value);

// The leading decimal integer of a text, like atol, limited to the range of long.
long text_to_long(const char* text);

#include "device/console.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
bool input_ended = false;

// isspace in the C locale, which the program never leaves.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Plain decimals such as "1.500000" are read here: at most 15 digits, a point and no exponent. The
// digits make an integer below 2^53 and the point a power of ten up to 10^15, both exact in a
// double, so their one correctly rounded quotient is exactly the value that strtod and
// from_chars give. False (nothing read) for any other form, and where the character after the
// digits could continue the number in another form (an exponent, or the "x" of "0x"). The text
// must end in a byte that is no digit (the NUL at `end`): the loops stop there without a bound.
bool scan_plain_decimal(const char*& text, double& value) {
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // The digit's value, or 10 and more for a byte that is no digit.
    auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; };
    const char* p = text;
    std::uint64_t digits = 0;
    for (unsigned d = digit(*p); d < 10; d = digit(*++p))
        digits = digits * 10 + d;
    const char* const integer_end = p;
    std::ptrdiff_t after_point = 0;
    if (*p == '.') {
        const char* const fraction = ++p;
        for (unsigned d = digit(*p); d < 10; d = digit(*++p))
            digits = digits * 10 + d;
        after_point = p - fraction;
    }
    const std::ptrdiff_t count = (integer_end - text) + after_point;
    if (count == 0 || count > 15) return false;
    if (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') return false;
    value = static_cast<double>(digits) / powers[after_point];
    text = p;
    return true;
}

// The forms that scan_plain_decimal leaves, from p (after the sign) for scan_real. Kept out of
// line, so that the common plain decimal costs no more than its own reading.
[[gnu::noinline]] bool scan_other_real(const char*& text, const char* p, const char* end,
                                       bool negative, double& value) {
    double v = 0.0;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return scan_real(text, value);
    const auto [stop, error] = std::from_chars(p, end, v);
    // Beyond the range of a double: strtod says whether it is an overflow (refused) or an
    // underflow (a tiny or zero value, accepted).
    if (error == std::errc::result_out_of_range) return scan_real(text, value);
    if (error != std::errc() || !std::isfinite(v)) return false;
    text = stop;
    value = negative ? -v : v;
    return true;
}

}  // namespace

bool console_read_answer(std::string& answer) {
    std::fflush(stdout);
    answer.clear();
    int c = std::getchar();
    if (c == EOF) {
        input_ended = true;
        return false;
    }
    while (c != EOF && c != '\n') {
        if (answer.size() < console_answer_max) answer.push_back(static_cast<char>(c));
        c = std::getchar();
    }
    if (c == EOF) input_ended = true;
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return true;
}

bool console_input_ended() {
    return input_ended;
}

void console_give_up() {
    std::fflush(stdout);
    std::fputs("setup dialogue: no more answers on the standard input\n", stderr);
    std::exit(1);
}

bool scan_real(const char*& text, double& value) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (end == text) return false;
    if (!std::isfinite(v)) return false;
    // strtod gives HUGE_VAL on overflow (caught above) and a tiny value on underflow, which is a
    // fine finite number.
    text = end;
    value = v;
    return true;
}

bool scan_real(const char*& text, const char* end, double& value) {
    const char* p = text;
    while (p < end && is_c_space(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no "+" and no second sign after ours (strtod refuses both), nor the "0x"
    // of the hexadecimal form, which strtod reads.
    if (p == end || *p == '+' || *p == '-') return false;
    double v = 0.0;
    if (scan_plain_decimal(p, v)) {
        text = p;
        value = negative ? -v : v;
        return true;
    }
    return scan_other_real(text, p, end, negative, value);
}

namespace {

// Reads a real at `*text` exactly as "%lf" does: the C library decides which characters form the
// number ("0x" and "." are none, "1e" is 1, hex floats and "inf" count), so an answer is taken as
// the program has always taken it. Only NaN, which passes every range check, counts as no
// number; an infinite value is returned for the checks to refuse.
bool scan_answer_real(const char*& text, double& value) {
    double v = 0.0;
    int used = 0;
    if (std::sscanf(text, "%lf%n", &v, &used) != 1 || std::isnan(v)) return false;
    text += used;
    value = v;
    return true;
}

}  // namespace

int scan_two_reals(const std::string& answer, double& first, double& second) {
    const char* p = answer.c_str();
    if (!scan_answer_real(p, first)) return 0;
    if (!scan_answer_real(p, second)) return 1;
    return 2;
}

bool scan_int(const std::string& answer, int& value) {
    const char* p = answer.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* digits = p;
    if (*digits == '+' || *digits == '-') ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return false;
    errno = 0;
    long v = std::strtol(p, nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    value = static_cast<int>(v);
    return true;
}

double text_to_real(const char* text) {
    const double v = std::atof(text);
    return std::isnan(v) ? 0.0 : v;
}

bool text_to_finite_real(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text) {
        value = 0.0;
        return true;
    }
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

long text_to_long(const char* text) {
    errno = 0;
    return std::strtol(text, nullptr, 10);  // limited to LONG_MIN..LONG_MAX by strtol itself
}

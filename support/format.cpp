#include "support/format.h"

#include <cstdint>
#include <cstring>

namespace {

// Widths and precisions beyond this are taken as this: the text is cut long before.
constexpr int kMaxField = 0x3FFFFFFF;

// Where the text goes. Characters beyond the capacity are dropped; once it is full the rest
// of the format is skipped.
class Sink {
 public:
  Sink(char* out, std::size_t capacity) : begin_(out), at_(out), end_(out + capacity - 1) {}
  bool full() const { return at_ == end_; }
  void put(char c) {
    if (at_ != end_) *at_++ = c;
  }
  void put(const char* text, std::size_t length) {
    const std::size_t room = static_cast<std::size_t>(end_ - at_);
    if (length > room) length = room;
    if (length != 0) std::memcpy(at_, text, length);
    at_ += length;
  }
  void repeat(char c, std::size_t count) {
    while (count-- > 0 && at_ != end_) *at_++ = c;
  }
  std::size_t finish() {
    *at_ = '\0';
    return static_cast<std::size_t>(at_ - begin_);
  }

 private:
  char* begin_;
  char* at_;
  char* end_;
};

// The values, as one object that the conversions take from in turn.
struct Args {
  va_list list;
};

// One conversion as the format writes it.
struct Directive {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none given
  char length = 0;     // 0, 'H' for hh, 'h', 'l', 'L' for ll, L, q and j, 'z', 't'
  char conversion = 0;
};

// Puts the spaces that take a field of length characters to the directive's width, on its side.
void padBefore(Sink& sink, const Directive& directive, std::size_t length) {
  if (!directive.left && length < static_cast<std::size_t>(directive.width)) {
    sink.repeat(' ', directive.width - length);
  }
}
void padAfter(Sink& sink, const Directive& directive, std::size_t length) {
  if (directive.left && length < static_cast<std::size_t>(directive.width)) {
    sink.repeat(' ', directive.width - length);
  }
}

// The zeros that take a field to the width after its sign or prefix, under the 0 flag.
std::size_t zeroFill(const Directive& directive, std::size_t length) {
  if (!directive.zero || directive.left || length >= static_cast<std::size_t>(directive.width))
    return 0;
  return directive.width - length;
}

// A field whose text is prefix, zeros and body, padded to the width.
void putField(Sink& sink, const Directive& directive, const char* prefix, std::size_t prefixLength,
              std::size_t zeros, const char* body, std::size_t bodyLength) {
  const std::size_t length = prefixLength + zeros + bodyLength;
  padBefore(sink, directive, length);
  sink.put(prefix, prefixLength);
  sink.repeat('0', zeros);
  sink.put(body, bodyLength);
  padAfter(sink, directive, length);
}

// Divides the number in words[0, count), 32-bit words from the lowest, by a divisor below
// 2^16 in place and answers the remainder. It works in 16-bit halves, so that no 64-bit
// division (a runtime call on this target) is needed.
uint32_t divideSmall(uint32_t* words, int count, uint32_t divisor) {
  uint32_t remainder = 0;
  for (int i = count - 1; i >= 0; --i) {
    const uint32_t high = (remainder << 16) | (words[i] >> 16);
    const uint32_t low = ((high % divisor) << 16) | (words[i] & 0xFFFF);
    words[i] = ((high / divisor) << 16) | (low / divisor);
    remainder = low % divisor;
  }
  return remainder;
}

// The sign or blank that goes before a signed value.
char signOf(const Directive& directive, bool negative) {
  if (negative) return '-';
  if (directive.plus) return '+';
  if (directive.space) return ' ';
  return 0;
}

void putInteger(Sink& sink, const Directive& directive, uint64_t magnitude, bool negative) {
  const char conversion = directive.conversion;
  const bool isSigned = conversion == 'd' || conversion == 'i' || conversion == 'p';
  const unsigned base = conversion == 'o'                                               ? 8
                        : (conversion == 'd' || conversion == 'i' || conversion == 'u') ? 10
                                                                                        : 16;
  const char* const digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[24];
  std::size_t count = 0;
  char* const last = digits + sizeof digits;
  uint32_t words[2] = {static_cast<uint32_t>(magnitude), static_cast<uint32_t>(magnitude >> 32)};
  if (magnitude != 0 || directive.precision != 0) {
    do {
      digits[sizeof digits - ++count] = digitSet[divideSmall(words, 2, base)];
    } while ((words[0] | words[1]) != 0);
  }
  const char* body = last - count;
  std::size_t zeros = directive.precision > static_cast<int>(count)
                          ? directive.precision - static_cast<int>(count)
                          : 0;
  if (conversion == 'o' && directive.alternate && zeros == 0 && (count == 0 || magnitude != 0)) {
    zeros = 1;  // the 0 that marks octal, unless the digits already begin with it
  }
  char prefix[3];
  std::size_t prefixLength = 0;
  if (isSigned && signOf(directive, negative) != 0)
    prefix[prefixLength++] = signOf(directive, negative);
  if (conversion == 'p' ||
      ((conversion == 'x' || conversion == 'X') && directive.alternate && magnitude != 0)) {
    prefix[prefixLength++] = '0';
    prefix[prefixLength++] = conversion == 'X' ? 'X' : 'x';
  }
  if (directive.precision < 0) zeros += zeroFill(directive, prefixLength + zeros + count);
  putField(sink, directive, prefix, prefixLength, zeros, body, count);
}

void putText(Sink& sink, const Directive& directive, const char* text) {
  if (text == nullptr) text = directive.precision < 0 || directive.precision >= 6 ? "(null)" : "";
  std::size_t length = 0;
  while ((directive.precision < 0 || length < static_cast<std::size_t>(directive.precision)) &&
         text[length] != '\0') {
    ++length;
  }
  putField(sink, directive, nullptr, 0, 0, text, length);
}

// The exact decimal digits of a finite double >= 0, as value = 0.d[0] d[1] ... * 10^point.
// A double's expansion has at most 309 digits before the point and 1074 after it, so the
// digits held cover it whole: a digit beyond count is 0.
class Decimal {
 public:
  static constexpr int kMaxDigits = 310 + 1075;

  // The digits of value rounded, ties to even: with fraction digits after the point when
  // fixed, else to significant digits (at least 1).
  Decimal(double value, bool fixed, int digits);

  int point() const { return point_; }
  bool zero() const { return count_ == 0; }
  char at(int index) const {
    return static_cast<char>('0' + (index >= 0 && index < count_ ? digits_[index] : 0));
  }
  // One past the last nonzero digit held.
  int significantEnd() const {
    int end = count_;
    while (end > 0 && digits_[end - 1] == 0) --end;
    return end;
  }

 private:
  void round(int keep, bool sticky);

  unsigned char digits_[kMaxDigits];
  int count_ = 0;
  int point_ = 0;
};

Decimal::Decimal(double value, bool fixed, int digits) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  // value = mantissa * 2^exponent as one fixed-point number in 32-bit words from the lowest:
  // kFractionWords words of fraction (more bits than the smallest double needs), then the
  // whole part. The mantissa's bits are set one by one where they fall.
  constexpr int kWholeWords = 33;
  constexpr int kFractionWords = 34;
  uint32_t number[kFractionWords + kWholeWords] = {};
  uint32_t* const fraction = number;
  uint32_t* const whole = number + kFractionWords;
  const uint32_t halves[2] = {static_cast<uint32_t>(mantissa),
                              static_cast<uint32_t>(mantissa >> 32)};
  const int offset = exponent + kFractionWords * 32;  // where the mantissa's bit 0 goes
  for (int bit = 0; bit < 53; ++bit) {
    if ((halves[bit / 32] >> (bit % 32)) & 1) {
      number[(offset + bit) / 32] |= uint32_t{1} << ((offset + bit) % 32);
    }
  }

  // The whole part's digits, one at a time from the lowest, then turned to read from the
  // highest. They all fit; those beyond what is kept count in the rounding.
  int top = kWholeWords;
  while (top > 0 && whole[top - 1] == 0) --top;
  while (top > 0) {
    digits_[count_++] = static_cast<unsigned char>(divideSmall(whole, top, 10));
    while (top > 0 && whole[top - 1] == 0) --top;
  }
  for (int i = 0, j = count_ - 1; i < j; ++i, --j) {
    const unsigned char digit = digits_[i];
    digits_[i] = digits_[j];
    digits_[j] = digit;
  }
  const int wholeCount = count_;

  // The fraction's digits, one at a time from the highest: each is what multiplying by ten
  // carries past the point.
  const auto nextFractionDigit = [&]() -> unsigned char {
    uint32_t carry = 0;
    for (int i = 0; i < kFractionWords; ++i) {
      const uint64_t product = uint64_t{fraction[i]} * 10 + carry;
      fraction[i] = static_cast<uint32_t>(product);
      carry = static_cast<uint32_t>(product >> 32);
    }
    return static_cast<unsigned char>(carry);
  };
  const auto fractionLeft = [&] {
    for (int i = 0; i < kFractionWords; ++i) {
      if (fraction[i] != 0) return true;
    }
    return false;
  };

  if (wholeCount == 0 && !fractionLeft()) {  // zero
    point_ = fixed ? 0 : 1;
    return;
  }
  point_ = wholeCount;
  if (!fixed && wholeCount == 0) {
    unsigned char digit;
    while ((digit = nextFractionDigit()) == 0) --point_;
    digits_[count_++] = digit;
  }
  // The digits to keep and one more to round by; whether anything nonzero lies beyond them
  // the rounding sees in the digits held and in the fraction left.
  const int keep = fixed ? point_ + digits : digits;
  const int wanted = keep + 1 < kMaxDigits ? keep + 1 : kMaxDigits;
  while (count_ < wanted && fractionLeft()) digits_[count_++] = nextFractionDigit();
  round(keep, fractionLeft());
}

void Decimal::round(int keep, bool sticky) {
  if (keep >= count_) return;  // nothing beyond what is kept: exact
  const unsigned char next = keep >= 0 ? digits_[keep] : 0;
  for (int i = keep + 1; i < count_; ++i) sticky = sticky || digits_[i] != 0;
  const bool odd = keep > 0 && (digits_[keep - 1] & 1) != 0;
  count_ = keep > 0 ? keep : 0;
  if (keep < 0 || !(next > 5 || (next == 5 && (sticky || odd)))) return;
  int i = count_ - 1;
  while (i >= 0 && digits_[i] == 9) digits_[i--] = 0;
  if (i >= 0) {
    ++digits_[i];
    return;
  }
  // All nines, or nothing kept: the value rounds up to the next power of ten.
  digits_[0] = 1;
  count_ = 1;
  ++point_;
}

void putFloat(Sink& sink, const Directive& directive, double value) {
  const char conversion = directive.conversion;
  const bool upper = conversion == 'F' || conversion == 'E' || conversion == 'G';
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const char sign = signOf(directive, (bits >> 63) != 0);
  char prefix[1] = {sign};
  const std::size_t prefixLength = sign != 0 ? 1 : 0;
  if (value != value || value - value != 0) {  // NaN or infinity
    const char* text = value != value ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    putField(sink, directive, prefix, prefixLength, 0, text, 3);
    return;
  }
  if (sign == '-') value = -value;
  const int precision = directive.precision < 0 ? 6 : directive.precision;
  const char kind = static_cast<char>(conversion | 0x20);  // f, e or g
  bool scientific = kind == 'e';
  int fractionDigits = precision;
  const int significant = kind == 'g' ? (precision == 0 ? 1 : precision) : precision + 1;
  const Decimal decimal(value, kind == 'f', kind == 'f' ? precision : significant);
  const int exponent = decimal.zero() ? 0 : decimal.point() - 1;
  if (kind == 'g') {
    scientific = !(exponent < significant && exponent >= -4);
    fractionDigits = scientific ? significant - 1 : significant - 1 - exponent;
    if (!directive.alternate) {  // trailing zeros go, and the point with them
      const int used = decimal.significantEnd() - (scientific ? 1 : decimal.point());
      if (used < fractionDigits) fractionDigits = used > 0 ? used : 0;
    }
  }
  const bool showPoint = fractionDigits > 0 || directive.alternate;
  const int point = scientific ? 1 : decimal.point();
  const std::size_t wholeLength = point > 0 ? point : 1;
  std::size_t length = prefixLength + wholeLength + (showPoint ? 1 : 0) + fractionDigits;
  char exponentText[6];
  std::size_t exponentLength = 0;
  if (scientific) {
    unsigned magnitude = exponent < 0 ? -exponent : exponent;
    char reversed[4];
    std::size_t count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (count < 2) reversed[count++] = '0';
    exponentText[exponentLength++] = upper ? 'E' : 'e';
    exponentText[exponentLength++] = exponent < 0 ? '-' : '+';
    while (count > 0) exponentText[exponentLength++] = reversed[--count];
    length += exponentLength;
  }

  const std::size_t zeros = zeroFill(directive, length);
  length += zeros;
  padBefore(sink, directive, length);
  sink.put(prefix, prefixLength);
  sink.repeat('0', zeros);
  if (point <= 0) sink.put('0');
  for (int i = 0; i < point && !sink.full(); ++i) sink.put(decimal.at(i));
  if (showPoint) sink.put('.');
  for (int i = 0; i < fractionDigits && !sink.full(); ++i) sink.put(decimal.at(point + i));
  sink.put(exponentText, exponentLength);
  padAfter(sink, directive, length);
}

// Reads a width or precision written as digits, stopping at kMaxField.
int readNumber(const char*& at) {
  int number = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    number = number > kMaxField / 10 ? kMaxField : number * 10 + (*at - '0');
  }
  return number > kMaxField ? kMaxField : number;
}

// Reads the directive after a %; false when the format ends inside it.
bool readDirective(const char*& at, Directive& directive, Args& args) {
  for (;; ++at) {
    switch (*at) {
      case '-':
        directive.left = true;
        continue;
      case '+':
        directive.plus = true;
        continue;
      case ' ':
        directive.space = true;
        continue;
      case '#':
        directive.alternate = true;
        continue;
      case '0':
        directive.zero = true;
        continue;
      case '\'':
        continue;
      default:
        break;
    }
    break;
  }
  if (*at == '*') {
    ++at;
    const int width = va_arg(args.list, int);
    if (width < 0) directive.left = true;
    directive.width =
        width < -kMaxField || width > kMaxField ? kMaxField : (width < 0 ? -width : width);
  } else {
    directive.width = readNumber(at);
  }
  if (*at == '.') {
    ++at;
    if (*at == '*') {
      ++at;
      const int precision = va_arg(args.list, int);
      directive.precision = precision < 0 ? -1 : (precision > kMaxField ? kMaxField : precision);
    } else {
      directive.precision = readNumber(at);
    }
  }
  switch (*at) {
    case 'h':
      directive.length = at[1] == 'h' ? 'H' : 'h';
      at += at[1] == 'h' ? 2 : 1;
      break;
    case 'l':
      directive.length = at[1] == 'l' ? 'L' : 'l';
      at += at[1] == 'l' ? 2 : 1;
      break;
    case 'L':
    case 'q':
    case 'j':
      directive.length = 'L';
      ++at;
      break;
    case 'z':
    case 't':
      directive.length = *at++;
      break;
    default:
      break;
  }
  directive.conversion = *at;
  return *at != '\0';
}

// long, size_t and ptrdiff_t are as wide as int on this target (32-bit Windows and Linux): a
// value is an int but under ll, L, q and j, and hh and h narrow it.
static_assert(sizeof(long) == sizeof(int) && sizeof(std::size_t) == sizeof(int) &&
              sizeof(std::ptrdiff_t) == sizeof(int));

int64_t signedValue(const Directive& directive, Args& args) {
  if (directive.length == 'L') return va_arg(args.list, long long);
  const int value = va_arg(args.list, int);
  if (directive.length == 'H') return static_cast<signed char>(value);
  if (directive.length == 'h') return static_cast<short>(value);
  return value;
}

uint64_t unsignedValue(const Directive& directive, Args& args) {
  if (directive.length == 'L') return va_arg(args.list, unsigned long long);
  const unsigned value = va_arg(args.list, unsigned);
  if (directive.length == 'H') return static_cast<unsigned char>(value);
  if (directive.length == 'h') return static_cast<unsigned short>(value);
  return value;
}

// Formats one conversion; false when it is not known, having taken the value it names.
bool convert(Sink& sink, const Directive& directive, Args& args) {
  switch (directive.conversion) {
    case 'd':
    case 'i': {
      const int64_t value = signedValue(directive, args);
      const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
      putInteger(sink, directive, magnitude, value < 0);
      return true;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      putInteger(sink, directive, unsignedValue(directive, args), false);
      return true;
    case 'p': {
      const void* pointer = va_arg(args.list, void*);
      if (pointer == nullptr) {
        putField(sink, directive, nullptr, 0, 0, "(nil)", 5);
      } else {
        putInteger(sink, directive, reinterpret_cast<uintptr_t>(pointer), false);
      }
      return true;
    }
    case 'c': {
      if (directive.length == 'l') {  // a wide character
        va_arg(args.list, int);
        return false;
      }
      const char c = static_cast<char>(va_arg(args.list, int));
      putField(sink, directive, nullptr, 0, 0, &c, 1);
      return true;
    }
    case 's':
      if (directive.length == 'l') {  // a wide text
        va_arg(args.list, void*);
        return false;
      }
      putText(sink, directive, va_arg(args.list, const char*));
      return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      putFloat(sink, directive,
               directive.length == 'L' ? static_cast<double>(va_arg(args.list, long double))
                                       : va_arg(args.list, double));
      return true;
    case '%':
      sink.put('%');
      return true;
    case 'n':
      va_arg(args.list, void*);
      return true;
    case 'a':  // hexadecimal floating point
    case 'A':
      if (directive.length == 'L') {
        va_arg(args.list, long double);
      } else {
        va_arg(args.list, double);
      }
      return false;
    case 'C':  // a wide character
      va_arg(args.list, int);
      return false;
    case 'S':  // a wide text
      va_arg(args.list, void*);
      return false;
    default:
      return false;
  }
}

}  // namespace

std::size_t formatTextV(char* out, std::size_t capacity, const char* format, va_list values) {
  if (capacity == 0) return 0;
  Sink sink(out, capacity);
  Args args;
  va_copy(args.list, values);
  for (const char* at = format; *at != '\0' && !sink.full();) {
    const char* percent = at;
    while (*percent != '\0' && *percent != '%') ++percent;
    sink.put(at, static_cast<std::size_t>(percent - at));
    if (*percent == '\0') break;
    at = percent + 1;
    Directive directive;
    const bool complete = readDirective(at, directive, args);
    if (!complete || !convert(sink, directive, args)) {
      // Not known: the conversion as written.
      sink.put(percent, static_cast<std::size_t>(at - percent) + (complete ? 1 : 0));
    }
    if (complete) ++at;
  }
  va_end(args.list);
  return sink.finish();
}

std::size_t formatText(char* out, std::size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::size_t stored = formatTextV(out, capacity, format, args);
  va_end(args);
  return stored;
}

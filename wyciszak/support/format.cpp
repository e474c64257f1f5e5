#include "wyciszak/support/format.h"

#include <cstdint>
#include <cstring>

namespace {

// Kept out of the one function that calls it: inlined, it costs the callers more code in
// registers spilled than the call saves.
#define WYC_OUT_OF_LINE __attribute__((noinline))
// The few loops compiled for speed, without the padding that aligns their starts: it would
// cost the image more than it saves on these short loops. The one long loop keeps it
// (WYC_FAST_LOOP).
#if defined(__GNUC__) && !defined(__clang__)
#define WYC_FAST \
  __attribute__((noinline, optimize("O2", "align-functions=1", "align-jumps=1", "align-loops=1")))
#define WYC_FAST_LOOP \
  __attribute__((noinline, optimize("O2", "align-functions=1", "align-jumps=1")))
#else
#define WYC_FAST WYC_OUT_OF_LINE
#define WYC_FAST_LOOP WYC_OUT_OF_LINE
#endif

// Widths and precisions beyond this are taken as this: the text is cut long before.
constexpr int kMaxField = 0x3FFFFFFF;

// Copies text to at up to its terminator, at most limit characters, reading each character
// once and none past the terminator; answers where the copy ends. A terminator read is stored
// as well, and written over by what follows. Two characters a round, compiled for speed: the
// loop a long %s spends its time in.
WYC_FAST char* copyTerminated(char* at, const char* text, std::size_t limit) {
  for (; limit >= 2; limit -= 2, at += 2, text += 2) {
    if ((at[0] = text[0]) == '\0') return at;
    if ((at[1] = text[1]) == '\0') return at + 1;
  }
  if (limit != 0 && (*at = *text) != '\0') ++at;
  return at;
}

// Where the text goes. Characters beyond the capacity are dropped; once it is full the rest
// of the format is skipped.
class Sink {
 public:
  Sink(char* out, std::size_t capacity) : begin_(out), at_(out), end_(out + capacity - 1) {}
  bool full() const { return at_ == end_; }
  std::size_t room() const { return static_cast<std::size_t>(end_ - at_); }
  void put(char c) {
    if (at_ != end_) *at_++ = c;
  }
  void put(const char* text, std::size_t length) {
    // A plain loop: the texts are short, and a string instruction costs more to start.
    if (length > room()) length = room();
    char* at = at_;  // not stored on each character, which could be the sink's own
    for (const char* const stop = text + length; text != stop;) *at++ = *text++;
    at_ = at;
  }
  // Puts the format's text from at up to its next % or its end, as much as fits; answers where
  // it stopped: at the %, at the end or, once full, at the first character it could not put.
  const char* putLiteral(const char* at) {
    char* out = at_;
    for (char c; out != end_ && (c = *at) != '\0' && c != '%'; ++at) *out++ = c;
    at_ = out;
    return at;
  }
  // Puts text up to its terminator, at most limit characters and what room is left; answers
  // how many it put.
  std::size_t putTerminated(const char* text, std::size_t limit) {
    char* const at = at_;
    at_ = copyTerminated(at, text, limit < room() ? limit : room());
    return static_cast<std::size_t>(at_ - at);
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
// Filled whole by readDirective.
struct Directive {
  bool left;
  bool plus;
  bool space;
  bool alternate;
  bool zero;
  char length;  // 0, 'H' for hh, 'h', 'l', 'L' for ll, L, q and j, 'z', 't'
  char conversion;
  int width;
  int precision;  // -1: none given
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
WYC_OUT_OF_LINE std::size_t zeroFill(const Directive& directive, std::size_t length) {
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

constexpr uint32_t kBillion = 1000000000;

// value / 100 for any value, by the multiplication a compiler makes of it (also where it is
// told to keep code small and would divide).
uint32_t divideByHundred(uint32_t value) {
  return static_cast<uint32_t>((uint64_t{value} * 0x51EB851Fu) >> 37);
}

// x / 10^9 for x below 2^59, or 1 less, given x / 2^27: one multiplication by floor(2^59 / 10^9).
constexpr uint32_t kBillionsPerTwo59 = 576460752;  // floor(2^59 / 10^9)
uint32_t billionsIn(uint32_t high) {
  return static_cast<uint32_t>((uint64_t{high} * kBillionsPerTwo59) >> 32);
}

// Writes the decimal digits of value, two at a time, backwards before end, at least minimum
// of them (zeros in front); answers where they begin.
WYC_FAST char* decimalBackwards(char* end, uint32_t value, int minimum) {
  for (;;) {
    const bool last = value < 100 && minimum <= 2;
    const uint32_t rest = last ? 0 : divideByHundred(value);
    const uint32_t pair = value - rest * 100;
    const uint32_t tens = (pair * 205) >> 11;  // pair / 10 for pairs below 1029
    *--end = static_cast<char>('0' + pair - tens * 10);
    if (last && tens == 0 && minimum < 2) return end;
    *--end = static_cast<char>('0' + tens);
    if (last) return end;
    value = rest;
    minimum -= 2;
  }
}

// Writes the digits of magnitude in base 8, 10 or 16 backwards before end; answers where they
// begin. Above 32 bits, digits (four at a time for decimals) are shed by divisions in 16-bit
// halves.
WYC_OUT_OF_LINE char* digitsBackwards(char* end, uint64_t magnitude, char conversion) {
  const bool decimal = conversion == 'd' || conversion == 'i' || conversion == 'u';
  const int shift = conversion == 'o' ? 3 : 4;
  const char* const digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  uint32_t words[2] = {static_cast<uint32_t>(magnitude), static_cast<uint32_t>(magnitude >> 32)};
  while (words[1] != 0) {
    const uint32_t rest = divideSmall(words, 2, decimal ? 10000 : 1u << shift);
    if (decimal) {
      end = decimalBackwards(end, rest, 4);
    } else {
      *--end = digitSet[rest];
    }
  }
  uint32_t value = words[0];
  if (decimal) return decimalBackwards(end, value, 1);
  if (shift == 3) {
    do {
      *--end = static_cast<char>('0' + (value & 7));
      value >>= 3;
    } while (value != 0);
    return end;
  }
  do {
    *--end = digitSet[value & 15];
    value >>= 4;
  } while (value != 0);
  return end;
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
  char digits[24];
  char* const last = digits + sizeof digits;
  const char* body = last;
  if (magnitude != 0 || directive.precision != 0)
    body = digitsBackwards(last, magnitude, conversion);
  const std::size_t count = static_cast<std::size_t>(last - body);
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
  const std::size_t precision =
      directive.precision < 0 ? static_cast<std::size_t>(kMaxField) : directive.precision;
  if (directive.left || directive.width == 0) {
    // Any padding follows the text: it is put as it is read, no further than the precision
    // and the cut. Once cut, the padding after it is cut as well.
    padAfter(sink, directive, sink.putTerminated(text, precision));
    return;
  }
  // The padding goes before the text, and its length decides how much: the text is read to the
  // precision and to the cut, or to a width past the cut.
  std::size_t limit = sink.room();
  if (static_cast<std::size_t>(directive.width) > limit) limit = directive.width;
  if (precision < limit) limit = precision;
  std::size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  putField(sink, directive, nullptr, 0, 0, text, length);
}

// One pass of the multiplication of limbs[first, end) by scale, 2^shift (at most 2^27), from
// the lowest limb: answers the carry out of the highest. A limb may stand unnormalised, below
// 2.4 * 10^9: its quotient by 10^9 is estimated short by at most 1, the rest kept above 10^9
// rather than corrected, the carry from below added without a look. So no limb waits for
// another. The estimate is limb * reciprocal / 2^32, reciprocal being floor(2^(32 + shift) /
// 10^9): it falls short of limb * 2^shift / 10^9 by less than limb / 2^32, less than 1. Both
// factors come from the caller, so that the loop multiplies and shifts by no varying count.
// The loop that long doubles spend their time in, compiled for speed where the rest of the
// unit is compiled small.
WYC_FAST_LOOP uint32_t multiplyPass(uint32_t* limbs, int first, int end, uint32_t scale,
                                    uint32_t reciprocal) {
  uint32_t carry = 0;
  for (int i = end - 1; i >= first; --i) {
    const uint32_t limb = limbs[i];
    const uint32_t quotient = static_cast<uint32_t>((uint64_t{limb} * reciprocal) >> 32);
    limbs[i] = limb * scale - quotient * kBillion + carry;  // the low words: the rest is below 2^32
    carry = quotient;
  }
  return carry;
}

// The exact decimal digits of a finite double's magnitude, given as its bits, as value = 0.d[0]
// d[1] ... * 10^point. The expansion is made in base 10^9, nine digits to a limb, and only as many
// limbs are turned to digits as the rounding reads; whether anything nonzero lies beyond them it is
// told.
class Decimal {
 public:
  // The digits of value rounded, ties to even: with fraction digits after the point when
  // fixed, else to significant digits (at least 1).
  WYC_OUT_OF_LINE Decimal(uint64_t bits, bool fixed, int digits);

  int point() const { return point_; }
  bool zero() const { return count_ == 0; }
  char at(int index) const { return index >= 0 && index < count_ ? digits_[index] : '0'; }
  // Puts the digits d[from], ... d[from + count - 1].
  void put(Sink& sink, int from, int count) const {
    for (int i = from; i < from + count && !sink.full(); ++i) sink.put(at(i));
  }
  // One past the last nonzero digit held.
  int significantEnd() const {
    int end = count_;
    while (end > 0 && digits_[end - 1] == '0') --end;
    return end;
  }

 private:
  void round(int keep, bool sticky);

  // A double's whole part has at most 309 digits, its fraction at most 1074, of which at most
  // 767 follow its first nonzero digit: as limbs, the whole part grows at the front while it is
  // multiplied by 2^27 a pass, the fraction at the back while it is divided by 2^9 a pass, and a
  // limb before the first holds a carry.
  static constexpr int kWholeStart = 39;
  static constexpr int kLimbs = 3 + 1074 / 9 + 2;
  static constexpr int kMaxDigits = 9 * 90;

  uint32_t limbs_[kLimbs];
  char digitsHeld_[kMaxDigits + 9];
  char* digits_ = digitsHeld_;  // from the first nonzero digit
  int count_ = 0;
  int point_ = 0;
};

Decimal::Decimal(uint64_t bits, bool fixed, int digits) {
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int exponent = -1074;
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  if (mantissa == 0) {  // zero
    point_ = fixed ? 0 : 1;
    return;
  }
  // value = mantissa * 2^exponent: the mantissa as two limbs of a whole number, limbs[first,
  // end) from the highest with the point before limbs[whole], multiplied or divided by the
  // power of two. Limbs beyond end are 0.
  uint32_t* const limbs = limbs_;
  int first = exponent > 0 ? kWholeStart : 1;
  const int whole = first + 2;
  int end = whole;
  uint32_t high = billionsIn(static_cast<uint32_t>(mantissa >> 27));
  uint32_t low = static_cast<uint32_t>(mantissa) - high * kBillion;
  if (low >= kBillion) {
    low -= kBillion;
    ++high;
  }
  limbs[first] = high;
  limbs[first + 1] = low;
  while (exponent > 0) {
    const int shift = exponent < 27 ? exponent : 27;
    const uint32_t carry =
        multiplyPass(limbs, first, end, uint32_t{1} << shift, kBillionsPerTwo59 >> (27 - shift));
    if (carry != 0) limbs[--first] = carry;
    while (limbs[end - 1] == 0) --end;
    exponent -= shift;
  }
  uint32_t up = 0;  // each limb normalised, from the lowest
  for (int i = end - 1; i >= first; --i) {
    const uint32_t limb = limbs[i] + up;
    up = static_cast<uint32_t>(limb >= kBillion) + (limb >= 2 * kBillion);
    limbs[i] = limb - up * kBillion;
  }
  if (up != 0) limbs[--first] = up;
  while (exponent < 0) {
    const int shift = exponent > -9 ? -exponent : 9;
    const uint32_t scale = kBillion >> shift;
    uint32_t carry = 0;
    for (int i = first; i < end; ++i) {
      const uint32_t limb = limbs[i];
      limbs[i] = (limb >> shift) + carry;
      carry = (limb & ((uint32_t{1} << shift) - 1)) * scale;
    }
    if (carry != 0) limbs[end++] = carry;
    if (limbs[first] == 0) ++first;
    exponent += shift;
  }
  while (limbs[first] == 0) ++first;

  // The digits, from the first limb's first nonzero one: those to keep and one more to round
  // by; beyond them only whether any limb left is nonzero counts.
  char* at = digitsHeld_;
  decimalBackwards(at += 9, limbs[first], 9);
  while (*digits_ == '0') ++digits_;
  point_ = 9 * (whole - first) - static_cast<int>(digits_ - digitsHeld_);
  const int keep = fixed ? point_ + digits : digits;
  int next = first + 1;
  for (; next < end && at - digits_ <= keep; ++next) decimalBackwards(at += 9, limbs[next], 9);
  count_ = static_cast<int>(at - digits_);
  bool sticky = false;
  for (; next < end; ++next) sticky = sticky || limbs[next] != 0;
  round(keep, sticky);
}

void Decimal::round(int keep, bool sticky) {
  if (keep >= count_) return;  // nothing beyond what is kept: exact
  const char next = keep >= 0 && keep < count_ ? digits_[keep] : '0';
  for (int i = keep + 1; i < count_; ++i) sticky = sticky || digits_[i] != '0';
  const bool odd = keep > 0 && (digits_[keep - 1] & 1) != 0;
  count_ = keep > 0 ? keep : 0;
  if (keep < 0 || !(next > '5' || (next == '5' && (sticky || odd)))) return;
  int i = count_ - 1;
  while (i >= 0 && digits_[i] == '9') digits_[i--] = '0';
  if (i >= 0) {
    ++digits_[i];
    return;
  }
  // All nines, or nothing kept: the value rounds up to the next power of ten.
  digits_[0] = '1';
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
  if (((bits >> 52) & 0x7FF) == 0x7FF) {  // NaN or infinity
    const bool nan = (bits << 12) != 0;
    const char* text = &"nanNANinfINF"[(nan ? 0 : 6) + (upper ? 3 : 0)];
    putField(sink, directive, prefix, prefixLength, 0, text, 3);
    return;
  }
  const int precision = directive.precision < 0 ? 6 : directive.precision;
  const char kind = static_cast<char>(conversion | 0x20);  // f, e or g
  bool scientific = kind == 'e';
  int fractionDigits = precision;
  const int significant = kind == 'g' ? (precision == 0 ? 1 : precision) : precision + 1;
  const Decimal decimal(bits, kind == 'f', kind == 'f' ? precision : significant);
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
  char* const exponentEnd = exponentText + sizeof exponentText;
  char* exponentBegin = exponentEnd;
  if (scientific) {
    exponentBegin = decimalBackwards(exponentEnd, exponent < 0 ? -exponent : exponent, 2);
    *--exponentBegin = exponent < 0 ? '-' : '+';
    *--exponentBegin = upper ? 'E' : 'e';
    length += static_cast<std::size_t>(exponentEnd - exponentBegin);
  }

  const std::size_t zeros = zeroFill(directive, length);
  length += zeros;
  padBefore(sink, directive, length);
  sink.put(prefix, prefixLength);
  sink.repeat('0', zeros);
  if (point <= 0) sink.put('0');
  decimal.put(sink, 0, point);
  if (showPoint) sink.put('.');
  decimal.put(sink, point, fractionDigits);
  sink.put(exponentBegin, static_cast<std::size_t>(exponentEnd - exponentBegin));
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
  directive.left = directive.plus = directive.space = directive.alternate = directive.zero = false;
  directive.length = 0;
  directive.precision = -1;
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
    const uint32_t magnitude = width < 0 ? 0u - width : width;
    directive.width = magnitude > kMaxField ? kMaxField : static_cast<int>(magnitude);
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

// The value of an integer conversion, as the length has it, in 64 bits: sign-extended for a
// signed conversion.
uint64_t integerValue(const Directive& directive, Args& args, bool isSigned) {
  if (directive.length == 'L') return va_arg(args.list, unsigned long long);
  const int shift = directive.length == 'H' ? 24 : (directive.length == 'h' ? 16 : 0);
  const uint32_t word = va_arg(args.list, unsigned) << shift;
  if (isSigned) return static_cast<uint64_t>(int64_t{static_cast<int32_t>(word) >> shift});
  return word >> shift;
}

// Formats one conversion; false when it is not known, having taken the value it names.
bool convert(Sink& sink, const Directive& directive, Args& args) {
  switch (directive.conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
      const bool isSigned = directive.conversion == 'd' || directive.conversion == 'i';
      const uint64_t value = integerValue(directive, args, isSigned);
      const bool negative = isSigned && static_cast<int64_t>(value) < 0;
      putInteger(sink, directive, negative ? 0 - value : value, negative);
      return true;
    }
    case 'p': {
      const void* pointer = va_arg(args.list, void*);
      if (pointer == nullptr) {
        putField(sink, directive, nullptr, 0, 0, "(nil)", 5);
      } else {
        putInteger(sink, directive, reinterpret_cast<uintptr_t>(pointer), false);
      }
      return true;
    }
    case 'c':
      if (directive.length != 'l') {
        const char c = static_cast<char>(va_arg(args.list, int));
        putField(sink, directive, nullptr, 0, 0, &c, 1);
        return true;
      }
      [[fallthrough]];  // a wide character
    case 'C':
      va_arg(args.list, int);
      return false;
    case 's':
      if (directive.length != 'l') {
        putText(sink, directive, va_arg(args.list, const char*));
        return true;
      }
      [[fallthrough]];  // a wide text
    case 'S':
      va_arg(args.list, void*);
      return false;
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
    default:
      return false;
  }
}

}  // namespace

std::size_t formatTextV(char* out, std::size_t capacity, const char* format, va_list values) {
  if (capacity == 0 || out == nullptr) return 0;
  if (format == nullptr) format = "";
  Sink sink(out, capacity);
  Args args;
  va_copy(args.list, values);
  for (const char* at = format;;) {
    // The text up to the next conversion, put as it is read; the end of the format, or a full
    // sink, ends the loop.
    const char* const percent = sink.putLiteral(at);
    if (*percent != '%' || sink.full()) break;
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

#include "wyciszak/host/cli/text_diff.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "wyciszak/host/text/file_name.h"

namespace {

constexpr size_t kContext = 3;
// Above this many cells the middle part is shown as all removed, then all added, rather than
// matched line by line: the diff stays right, only longer.
constexpr size_t kMatchLimit = size_t{1} << 22;

// Lines with their line feed; a last line without one keeps none, so that it differs from the
// same line with one.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t end = text.find('\n', begin);
    const size_t stop = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(begin, stop - begin));
    begin = stop;
  }
  return lines;
}

struct Edit {
  char kind;  // ' ' kept, '-' only in the expected text, '+' only in the actual one
  const std::string* line;
};

// The edits over the middle parts a[0, n) and b[0, m), by their longest common subsequence.
void matchMiddle(const std::string* a, size_t n, const std::string* b, size_t m,
                 std::vector<Edit>& edits) {
  if (n == 0 || m == 0 || (n + 1) * (m + 1) > kMatchLimit) {
    for (size_t i = 0; i < n; ++i) edits.push_back({'-', &a[i]});
    for (size_t j = 0; j < m; ++j) edits.push_back({'+', &b[j]});
    return;
  }
  // common[i][j]: the longest common subsequence of a[i, n) and b[j, m).
  std::vector<unsigned> common((n + 1) * (m + 1), 0);
  auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      common[at(i, j)] = a[i] == b[j] ? common[at(i + 1, j + 1)] + 1
                                      : std::max(common[at(i + 1, j)], common[at(i, j + 1)]);
    }
  }
  size_t i = 0;
  size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      edits.push_back({' ', &a[i++]});
      ++j;
    } else if (i < n && (j == m || common[at(i + 1, j)] >= common[at(i, j + 1)])) {
      edits.push_back({'-', &a[i++]});  // removals first, as diff prints them
    } else {
      edits.push_back({'+', &b[j++]});
    }
  }
}

void appendLine(std::string& out, char kind, const std::string& line) {
  out += kind;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

// "start,count" of a hunk's side, as diff numbers it: an empty side names the line before.
std::string range(size_t start, size_t count) {
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

}  // namespace

std::string unifiedDiff(const std::string& expected, const std::string& actual,
                        const std::string& expectedLabel, const std::string& actualLabel) {
  if (expected == actual) return std::string();
  const std::vector<std::string> a = splitLines(expected);
  const std::vector<std::string> b = splitLines(actual);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  std::vector<Edit> edits;
  for (size_t i = 0; i < head; ++i) edits.push_back({' ', &a[i]});
  matchMiddle(a.data() + head, a.size() - head - tail, b.data() + head, b.size() - head - tail,
              edits);
  for (size_t i = a.size() - tail; i < a.size(); ++i) edits.push_back({' ', &a[i]});

  std::string out = "--- " + expectedLabel + "\n+++ " + actualLabel + "\n";
  size_t index = 0;
  size_t lineA = 0;  // lines of each text before edits[index]
  size_t lineB = 0;
  while (index < edits.size()) {
    // The next change, and the hunk around it: changes closer than twice the context join.
    size_t change = index;
    while (change < edits.size() && edits[change].kind == ' ') ++change;
    if (change == edits.size()) break;
    for (; index < change - std::min(kContext, change - index); ++index) {
      ++lineA;
      ++lineB;
    }
    size_t end = change;
    size_t kept = 0;
    for (size_t k = change; k < edits.size(); ++k) {
      if (edits[k].kind != ' ') {
        end = k + 1;
        kept = 0;
      } else if (++kept > 2 * kContext) {
        break;
      }
    }
    end = std::min(edits.size(), end + kContext);
    size_t countA = 0;
    size_t countB = 0;
    for (size_t k = index; k < end; ++k) {
      if (edits[k].kind != '+') ++countA;
      if (edits[k].kind != '-') ++countB;
    }
    out += "@@ -" + range(lineA, countA) + " +" + range(lineB, countB) + " @@\n";
    for (; index < end; ++index) appendLine(out, edits[index].kind, *edits[index].line);
    lineA += countA;
    lineB += countB;
  }
  return out;
}

std::string withPluginNamesOnly(const std::string& transcript) {
  static constexpr char kLoaded[] = "loaded ";
  constexpr size_t kLoadedLength = sizeof kLoaded - 1;
  std::string out;
  out.reserve(transcript.size());
  size_t at = 0;
  while (at < transcript.size()) {
    size_t end = transcript.find('\n', at);
    end = end == std::string::npos ? transcript.size() : end + 1;
    const std::string_view line(transcript.data() + at, end - at);
    if (line.compare(0, kLoadedLength, kLoaded) == 0) {
      out += kLoaded;
      out += baseName(line.substr(kLoadedLength));
    } else {
      out += line;
    }
    at = end;
  }
  return out;
}

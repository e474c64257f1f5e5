#include "wyciszak/host/messenger/debug_output.h"

#include "wyciszak/host/messenger/trace.h"
#include "wyciszak/host/text/text_escape.h"

void DebugOutputLines::add(std::string_view text) {
  if (shown_ == kShownDebugLines) {
    ++hidden_;
    return;
  }
  ++shown_;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  TranscriptLine line(out_);
  line << TRANSCRIPT_INDENT << "debug output " << quote(text.substr(0, kDebugLineLimit));
  if (text.size() > kDebugLineLimit) line << "... (" << text.size() << " bytes)";
  line << "\n";
}

void DebugOutputLines::callEnded() {
  if (hidden_ != 0) {
    TranscriptLine(out_) << TRANSCRIPT_INDENT << "debug output: " << hidden_
                         << (hidden_ == 1 ? " more line" : " more lines") << " not shown\n";
  }
  shown_ = 0;
  hidden_ = 0;
}

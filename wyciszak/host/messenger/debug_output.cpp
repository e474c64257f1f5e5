#include "wyciszak/host/messenger/debug_output.h"

#include "wyciszak/host/messenger/journal.h"
#include "wyciszak/host/messenger/trace.h"
#include "wyciszak/host/text/text_escape.h"

void PluginOutputLines::add(std::string_view text) {
  if (journal_ != nullptr) {
    journal_->output(journalKind_, text);
    journaled_ = true;
    return;
  }
  if (shown_ == kShownDebugLines) {
    ++hidden_;
    return;
  }
  ++shown_;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  TranscriptLine line(out_);
  line << TRANSCRIPT_INDENT << kind_ << ' ' << quote(text.substr(0, kDebugLineLimit));
  if (text.size() > kDebugLineLimit) line << "... (" << text.size() << " bytes)";
  line << "\n";
}

void PluginOutputLines::callEnded() {
  if (journal_ != nullptr) {
    if (journaled_) journal_->outputEnded(journalKind_);
    journaled_ = false;
    return;
  }
  if (hidden_ != 0) {
    TranscriptLine(out_) << TRANSCRIPT_INDENT << kind_ << ": " << hidden_
                         << (hidden_ == 1 ? " more line" : " more lines") << " not shown\n";
  }
  shown_ = 0;
  hidden_ = 0;
}

void PluginOutputLines::addBytes(std::string_view bytes) {
  for (size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
    if (partial_.empty()) {
      add(bytes.substr(0, end));
    } else {
      partial_.append(bytes.substr(0, end));
      add(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
  // A line without end is kept up to 64 KiB: it is shown cut anyway.
  const size_t room = partial_.size() < 65536 ? 65536 - partial_.size() : 0;
  partial_.append(bytes.substr(0, room));
}

void PluginOutputLines::flushPartial() {
  if (!partial_.empty()) add(partial_);
  partial_.clear();
}

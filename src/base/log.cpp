// The debug log.
#include "base/log.h"

#include <cstdio>
#include <mutex>

#include "base/ustring.h"

namespace velmora {
namespace {

// Never destroyed: a worker thread may still log while the process exits.
std::mutex& LogMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Read and replaced only with LogMutex held.
LogSink& Sink() {
  static LogSink* sink = new LogSink;
  return *sink;
}
bool& ToStderr() {
  static bool on = true;
  return on;
}

// Text wider than the field is kept whole. Padding on the right is spaces whatever the fill, since
// zeros there would change a number.
void Pad(std::u16string& out, std::u16string_view body, int width, bool left, char16_t fill) {
  int pad = width - static_cast<int>(body.size());
  if (!left && pad > 0) out.append(static_cast<size_t>(pad), fill);
  out.append(body);
  if (left && pad > 0) out.append(static_cast<size_t>(pad), u' ');
}

// Widens byte by byte, which is right only for ASCII; it is used on snprintf output.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

std::u16string FormatLog(std::u16string_view f, const LogArg* args, size_t count) {
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    char16_t c = f[i];
    // A percent sign that ends the format is copied as it stands.
    if (c != u'%' || i + 1 >= f.size()) {
      out.push_back(c);
      continue;
    }
    ++i;
    if (f[i] == u'%') {
      out.push_back(u'%');
      continue;
    }
    bool left = false, zero = false;
    while (i < f.size() && (f[i] == u'-' || f[i] == u'0')) {
      if (f[i] == u'-') left = true; else zero = true;
      ++i;
    }
    // Precision -1 means none was given, which differs from an explicit 0: %f then prints six
    // decimals, %.0f none.
    int width = 0, precision = -1;
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') width = width * 10 + (f[i++] - u'0');
    if (i < f.size() && f[i] == u'.') {
      precision = 0;
      ++i;
      while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') precision = precision * 10 + (f[i++] - u'0');
    }
    while (i < f.size() && (f[i] == u'l' || f[i] == u'h' || f[i] == u'z')) ++i;
    // A conversion cut off before its letter prints nothing.
    if (i >= f.size()) break;
    char16_t conv = f[i];
    // Too few arguments leave a visible mark instead of reading past the list.
    if (next >= count) {
      out.append(u"(missing)");
      continue;
    }
    const LogArg& a = args[next++];
    std::u16string body;
    char buf[64];
    switch (a.kind) {
      case LogArg::Kind::Str16: body = a.s16; break;
      case LogArg::Kind::Str8: body = Utf8ToUtf16(a.s8); break;
      case LogArg::Kind::Double:
        std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 6 : precision, a.d);
        body = Ascii(buf);
        break;
      case LogArg::Kind::Int:
      case LogArg::Kind::UInt: {
        bool neg = a.kind == LogArg::Kind::Int && a.i < 0;
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
        // does not fit a signed value.
        uint64_t mag = a.kind == LogArg::Kind::Int ? (neg ? 0 - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i)) : a.u;
        if (conv == u'c') {
          body.push_back(static_cast<char16_t>(mag));
          break;
        }
        if (conv == u'x' || conv == u'X') {
          // Signed values show their low 32 bits, so -1 prints as ffffffff and not as sixteen
          // digits.
          uint64_t v = a.kind == LogArg::Kind::Int ? static_cast<uint64_t>(a.i) & 0xFFFFFFFFull : a.u;
          std::snprintf(buf, sizeof buf, conv == u'x' ? "%llx" : "%llX", static_cast<unsigned long long>(v));
          body = Ascii(buf);
        } else {
          std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(mag));
          body = Ascii(buf);
          if (neg) {
            // The sign must precede the zeros: %05d with -42 writes the minus, then pads 42 to
            // width 4, giving -0042.
            if (zero && !left && width > 0) {
              out.push_back(u'-');
              --width;
            } else {
              body.insert(body.begin(), u'-');
            }
          }
        }
        break;
      }
    }
    // For strings the precision is a maximum length: %.3s of "window" gives "win".
    if (conv == u's' && precision >= 0 && body.size() > static_cast<size_t>(precision)) body.resize(precision);
    Pad(out, body, width, left, zero && !left && conv != u's' ? u'0' : u' ');
    // Stops early once the limit is passed; the cut to the exact length follows the loop.
    if (out.size() > kLogMaxUnits) break;
  }
  if (out.size() > kLogMaxUnits) out.resize(kLogMaxUnits);
  return out;
}

// The sink runs with the lock held, so it must not log or change the log settings itself: the
// mutex is not recursive.
void LogLine(const std::u16string& line) {
  std::lock_guard<std::mutex> lock(LogMutex());
  if (ToStderr()) {
    std::string u8 = Utf16ToUtf8(line);
    u8.push_back('\n');
    std::fwrite(u8.data(), 1, u8.size(), stderr);
  }
  if (Sink()) Sink()(line);
}

// Waits for a line in progress, so the old sink is no longer running when this returns.
void SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(LogMutex());
  Sink() = std::move(sink);
}

void SetLogToStderr(bool on) {
  std::lock_guard<std::mutex> lock(LogMutex());
  ToStderr() = on;
}

}  // namespace velmora

// The debug log: one line per call, "Class::Method >> text", thread-safe and bounded.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace velmora {

// One formatted argument. Formatting is type-safe: each conversion takes the value it was given.
struct LogArg {
  enum class Kind { Int, UInt, Str16, Str8, Double } kind;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  std::u16string_view s16;
  std::string_view s8;

  LogArg(std::u16string_view v) : kind(Kind::Str16), s16(v) {}
  LogArg(const char16_t* v) : kind(Kind::Str16), s16(v ? v : u"(null)") {}
  LogArg(const std::u16string& v) : kind(Kind::Str16), s16(v) {}
  LogArg(std::string_view v) : kind(Kind::Str8), s8(v) {}
  LogArg(const char* v) : kind(Kind::Str8), s8(v ? v : "(null)") {}
  LogArg(const std::string& v) : kind(Kind::Str8), s8(v) {}
  LogArg(double v) : kind(Kind::Double), d(v) {}
  LogArg(float v) : kind(Kind::Double), d(v) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  LogArg(T v) : kind(Kind::Int), i(v) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
  LogArg(T v) : kind(Kind::UInt), u(v) {}
  template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  LogArg(T v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
};

constexpr size_t kLogMaxUnits = 1024;

// printf-style conversions: %d %i %u %x %X %c %s %f with flags "-0", width and precision, and %%.
// %s takes a UTF-16 or UTF-8 string; a conversion that does not fit its argument prints the
// argument as it is. The text is cut at 1024 units.
std::u16string FormatLog(std::u16string_view format, const LogArg* args, size_t count);

void LogLine(const std::u16string& line);

template <typename... Args>
void Log(std::u16string_view format, const Args&... args) {
  const LogArg list[] = {LogArg(args)..., LogArg(int64_t{0})};
  LogLine(FormatLog(format, list, sizeof...(Args)));
}

// Where log lines go besides standard error. Tests install a sink to read them; nullptr removes it.
using LogSink = std::function<void(const std::u16string&)>;
void SetLogSink(LogSink sink);
// Standard error output can be switched off (tests that expect many failures).
void SetLogToStderr(bool on);

}  // namespace velmora

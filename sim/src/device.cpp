// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
#include "device.hpp"

#include "handles.hpp"
#include "inventory.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

namespace tarsel::sim {

// Builds the description of a simulated device, either the built-in one or one read from a key
// file. A file goes through a bounded read, then a scan that notes the line of each group and key
// and refuses repeats, then GKeyFile for the values, then checks group by group. The scan has to
// come first, because the later checks look up its lines for their messages. The parsing steps
// share one convention: an empty optional means go on, and a filled one is the refusal to hand up.
// A device is given out only when the whole text has passed, with its lights sorted by number.
device_spec default_device() {
  device_spec device;
  device.lights.push_back(light_spec{0, "IR", 8, value_range{0, 100}, value_range{10, 60}});
  device.lights.push_back(light_spec{1, "white", 4, value_range{0, 255}, std::nullopt});
  return device;
}

namespace {

constexpr std::string_view device_group = "device";
constexpr std::string_view light_group_prefix = "light";

// Where each group and key stands, so that every refusal can name its line.
// GKeyFile itself keeps no line numbers and merges repeated groups and keys.
struct file_layout {
  std::map<std::string, int> group_lines;
  std::map<std::pair<std::string, std::string>, int> key_lines;
  std::vector<std::string> groups;  // in file order
};

// Strips blanks, tabs and the carriage return of a CRLF line; a text of nothing else gives an
// empty view. The result points into the given text.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Makes refusals: a parsed_device without a device, whose error starts with the origin. With the
// origin "a.conf", at(3, "x") gives "a.conf:3: x" and whole("x") gives "a.conf: x".
class refuser {
 public:
  explicit refuser(std::string_view origin) : origin_{origin} {}
  parsed_device at(int line, const std::string& message) const {
    return parsed_device{std::nullopt, origin_ + ":" + std::to_string(line) + ": " + message};
  }
  parsed_device whole(const std::string& message) const {
    return parsed_device{std::nullopt, origin_ + ": " + message};
  }

 private:
  std::string origin_;
};

std::optional<parsed_device> scan_layout(std::string_view text, const refuser& refuse,
                                         file_layout& layout) {
  std::string current;
  int line_number = 0;
  while (!text.empty() || line_number == 0) {
    ++line_number;
    const auto end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    // Moves on before the checks, so that each `continue` below goes to the next line.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // GKeyFile would end the value at the NUL and take the rest silently.
    if (line.find('\0') != std::string_view::npos) {
      return refuse.at(line_number, "NUL byte in the line");
    }
    if (line.empty() || line.front() == '#') continue;
    // Passing both tests takes two characters, so size() - 2 cannot wrap: a lone "[" fails the
    // second one and ends at the refusal for a line without "=".
    if (line.front() == '[' && line.back() == ']') {
      current = std::string{line.substr(1, line.size() - 2)};
      if (const auto seen = layout.group_lines.find(current); seen != layout.group_lines.end()) {
        return refuse.at(line_number, "group [" + current + "] given twice (first on line " +
                                          std::to_string(seen->second) + ")");
      }
      layout.group_lines.emplace(current, line_number);
      layout.groups.push_back(current);
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      return refuse.at(line_number, "neither a group, a key nor a comment");
    }
    if (current.empty()) return refuse.at(line_number, "key before the first group");
    const std::string key{trim(line.substr(0, equals))};
    // emplace leaves an entry that is there already, so on a repeat `seen` holds the first line.
    // Keys are told apart by group, so "type" may stand in several lights.
    const auto [seen, fresh] = layout.key_lines.emplace(std::pair{current, key}, line_number);
    if (!fresh) {
      return refuse.at(line_number, "[" + current + "] key \"" + key +
                                        "\" given twice (first on line " +
                                        std::to_string(seen->second) + ")");
    }
  }
  return std::nullopt;
}

// Reads the values of one group; every failure names the line of the key.
class group_reader {
 public:
  // Keeps the file, the layout and the refuser by pointer and reference, so they must outlive the
  // reader. The group must be one that scan_layout() recorded, or group_line() throws.
  group_reader(GKeyFile* file, const file_layout& layout, const refuser& refuse, std::string group)
      : file_{file}, layout_{layout}, refuse_{refuse}, group_{std::move(group)} {}

  int group_line() const { return layout_.group_lines.at(group_); }
  int key_line(const char* key) const {
    const auto found = layout_.key_lines.find({group_, key});
    // An absent key is reported at the header line of its group.
    return found == layout_.key_lines.end() ? group_line() : found->second;
  }
  bool has(const char* key) const { return layout_.key_lines.count({group_, key}) != 0; }

  parsed_device refuse(const char* key, const std::string& message) const {
    return refuse_.at(key_line(key), "[" + group_ + "] " + message);
  }
  parsed_device refuse_group(const std::string& message) const {
    return refuse_.at(group_line(), "[" + group_ + "] " + message);
  }

  std::optional<parsed_device> check_keys(std::initializer_list<std::string_view> known) const {
    // Walks a map sorted by group and key, so of two unknown keys the one that sorts first is
    // named, which need not be the one higher up in the file.
    for (const auto& [where, line] : layout_.key_lines) {
      if (where.first != group_) continue;
      if (std::find(known.begin(), known.end(), where.second) == known.end()) {
        return refuse_.at(line, "[" + group_ + "] unknown key \"" + where.second + "\"");
      }
    }
    return std::nullopt;
  }

  std::optional<parsed_device> read_flag(const char* key, bool& value) const {
    // An absent flag is no error and leaves the caller's default in place.
    if (!has(key)) return std::nullopt;
    GError* raw = nullptr;
    // FALSE may be the value or a failure; only the error tells which.
    const gboolean flag = g_key_file_get_boolean(file_, group_.c_str(), key, &raw);
    if (error_ptr error{raw}) return refuse(key, std::string{key} + ": " + error->message);
    value = flag != FALSE;
    return std::nullopt;
  }

  std::optional<parsed_device> read_text(const char* key, std::string& value) const {
    if (!has(key)) return refuse_group(std::string{"missing key \""} + key + "\"");
    GError* raw = nullptr;
    text_ptr text{g_key_file_get_string(file_, group_.c_str(), key, &raw)};
    if (error_ptr error{raw}) return refuse(key, std::string{key} + ": " + error->message);
    value = text.get();
    return std::nullopt;
  }

  std::optional<parsed_device> read_int(const char* key, int& value) const {
    std::string text;
    if (auto refusal = read_text(key, text)) return refusal;
    return read_number(key, text, value);
  }

  std::optional<parsed_device> read_range(const char* key, value_range& range) const {
    if (!has(key)) return refuse_group(std::string{"missing key \""} + key + "\"");
    GError* raw = nullptr;
    gsize count = 0;
    // "0;100" gives two entries; "5" gives one and "1;2;3" three, and both are refused.
    const strv_ptr values{g_key_file_get_string_list(file_, group_.c_str(), key, &count, &raw)};
    if (error_ptr error{raw}) return refuse(key, std::string{key} + ": " + error->message);
    if (count != 2) return refuse(key, std::string{key} + ": want two numbers, lower;upper");
    // A refusal may leave the range half written; the whole device is dropped then, so nobody
    // reads it.
    if (auto refusal = read_number(key, values.get()[0], range.lower)) return refusal;
    if (auto refusal = read_number(key, values.get()[1], range.upper)) return refusal;
    // Equal bounds pass and give a range of a single value.
    if (range.lower > range.upper) {
      return refuse(key, std::string{key} + ": lower bound " + std::to_string(range.lower) +
                             " above upper bound " + std::to_string(range.upper));
    }
    return std::nullopt;
  }

 private:
  // The whole text or nothing: GKeyFile would read "4 8" as 4.
  std::optional<parsed_device> read_number(const char* key, std::string_view text,
                                           int& value) const {
    const std::string number{trim(text)};
    gint64 parsed = 0;
    GError* raw = nullptr;
    // The bounds keep the cast to int below exact. The error code is needed to tell "99999999999",
    // which is out of range, from "4 8", which is not a number.
    if (!g_ascii_string_to_signed(number.c_str(), 10, G_MININT32, G_MAXINT32, &parsed, &raw)) {
      const error_ptr error{raw};
      const bool out_of_range =
          g_error_matches(error.get(), G_NUMBER_PARSER_ERROR, G_NUMBER_PARSER_ERROR_OUT_OF_BOUNDS);
      return refuse(key, std::string{key} + ": \"" + std::string{text} + "\" is " +
                             (out_of_range ? "out of range" : "not a number"));
    }
    value = static_cast<int>(parsed);
    return std::nullopt;
  }

  GKeyFile* file_;
  const file_layout& layout_;
  const refuser& refuse_;
  std::string group_;
};

// "light 3" gives 3. Only plain decimal without leading zeros is taken, so
// that a light has exactly one number text (the one in its object path).
std::optional<int> light_number(std::string_view group) {
  // Expects a group that is_light_group() let through, so a blank follows "light" and the digits
  // start at index 6. "light" and "light " have none and give nothing.
  if (group.size() <= light_group_prefix.size() + 1) return std::nullopt;
  const std::string digits{group.substr(light_group_prefix.size() + 1)};
  // Six digits at most make 999999 the highest number, the same as max_light_number, and keep
  // strtol() far from overflow. An eye on the zeros follows: "light 0" passes, "light 03" does
  // not.
  if (digits.size() > 6 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  return static_cast<int>(std::strtol(digits.c_str(), nullptr, 10));
}

bool is_light_group(std::string_view group) {
  // A bare "light" counts too, so that it gets the refusal that explains the number and not
  // "unknown group"; "lights" does not count.
  return group == light_group_prefix ||
         (group.substr(0, light_group_prefix.size() + 1) == "light " &&
          group.size() > light_group_prefix.size());
}

std::optional<parsed_device> read_device_group(const group_reader& reader, device_spec& device) {
  if (auto refusal =
          reader.check_keys({"ir-cut-filter", "day", "card-fitted", "power-sufficient"})) {
    return refusal;
  }
  // Pairs each key with the field it fills; a field whose key is absent keeps the default from
  // device_spec.
  for (auto [key, value] :
       {std::pair{"ir-cut-filter", &device.ir_cut_filter}, std::pair{"day", &device.day},
        std::pair{"card-fitted", &device.card_fitted},
        std::pair{"power-sufficient", &device.power_sufficient}}) {
    if (auto refusal = reader.read_flag(key, *value)) return refusal;
  }
  return std::nullopt;
}

// The type text is the only field whose length the device file decides; the
// group text holding it must still fit the reader's limits.
std::optional<parsed_device> check_type_fits(const group_reader& reader, const light_spec& light) {
  if (light.type.empty()) return reader.refuse("type", "type: must not be empty");
  group_fields without_type;
  without_type.number = light.number;
  without_type.leds = light.leds;
  // With the type empty its tag and length are still in the text, so each byte of the type adds
  // one byte. Had that text 80 bytes, room would be 47 and set the limit; had it 50, room would be
  // 77 and the 63 bytes of a field would decide.
  const std::size_t room = max_group_text - group_text(without_type).size();
  const std::size_t allowed = std::min(room, max_field_value);
  if (light.type.size() > allowed) {
    return reader.refuse("type", "type: " + std::to_string(light.type.size()) +
                                     " bytes do not fit the inventory; at most " +
                                     std::to_string(allowed) + " for this light");
  }
  return std::nullopt;
}

std::optional<parsed_device> read_light_group(const group_reader& reader, int number,
                                              light_spec& light) {
  light.number = number;
  if (auto refusal = reader.check_keys({"type", "leds", "intensity-range", "angle-range"})) {
    return refusal;
  }
  if (auto refusal = reader.read_text("type", light.type)) return refusal;
  if (auto refusal = reader.read_int("leds", light.leds)) return refusal;
  if (light.leds < 1 || light.leds > max_leds_per_light) {
    return reader.refuse("leds", "leds: want 1 to " + std::to_string(max_leds_per_light));
  }
  if (auto refusal = reader.read_range("intensity-range", light.intensity)) return refusal;
  // Read into a local first, so that light.angle is filled only by a valid range.
  if (reader.has("angle-range")) {
    value_range angle;
    if (auto refusal = reader.read_range("angle-range", angle)) return refusal;
    light.angle = angle;
  }
  // Comes last, because the room left for the type is worked out from the number and the LED count
  // set above.
  return check_type_fits(reader, light);
}

std::optional<parsed_device> read_groups(GKeyFile* file, const file_layout& layout,
                                         const refuser& refuse, device_spec& device) {
  // Goes in file order, and the first refusal ends it. The device group may stand anywhere or be
  // left out, and a file without light groups gives a device without lights.
  for (const std::string& group : layout.groups) {
    const group_reader reader{file, layout, refuse, group};
    if (group == device_group) {
      if (auto refusal = read_device_group(reader, device)) return refusal;
      continue;
    }
    if (!is_light_group(group)) return reader.refuse_group("unknown group");
    const auto number = light_number(group);
    if (!number) {
      return reader.refuse_group("no light number: want [light N], N from 0 to " +
                                 std::to_string(max_light_number) + " without leading zeros");
    }
    // Tested before the push, so ten lights pass and an eleventh group is refused.
    if (device.lights.size() == max_groups) {
      return reader.refuse_group("more than " + std::to_string(max_groups) +
                                 " lights; the inventory holds at most that many");
    }
    light_spec light;
    if (auto refusal = read_light_group(reader, *number, light)) return refusal;
    device.lights.push_back(std::move(light));
  }
  return std::nullopt;
}

}  // namespace

parsed_device parse_device_text(std::string_view text, std::string_view origin) {
  const refuser refuse{origin};
  file_layout layout;
  if (auto refusal = scan_layout(text, refuse, layout)) return *refusal;

  key_file_ptr file{g_key_file_new()};
  GError* raw = nullptr;
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, &raw)) {
    const error_ptr error{raw};
    // The line is not known for an error that only GKeyFile finds, so the message gets just the
    // origin in front.
    return refuse.whole(error->message);
  }
  device_spec device;
  if (auto refusal = read_groups(file.get(), layout, refuse, device)) return *refusal;
  // No two numbers are equal, since scan_layout() refuses repeated groups and light_number() takes
  // one spelling per number; the order is therefore fully determined.
  std::sort(device.lights.begin(), device.lights.end(),
            [](const light_spec& a, const light_spec& b) { return a.number < b.number; });
  return parsed_device{std::move(device), {}};
}

namespace {

std::string too_large() {
  return "larger than " + std::to_string(max_device_file_size) +
         " bytes, the most a device file may have";
}

// Closes the descriptor on each way out of load_device_file(). A copy would close it a second
// time, so there must be one per descriptor.
struct file_closer {
  int fd;
  ~file_closer() { close(fd); }
};

// The whole file, or why not. One byte more than allowed is asked for, to
// tell a file that grew since it was looked at.
std::optional<std::string> read_bounded(int fd, std::string& text) {
  // With 65536 bytes allowed the buffer holds 65537: filling it proves the file too large, and a
  // shorter text is cut to its length at the end.
  text.assign(max_device_file_size + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    // read() may give less than asked, so it goes on behind what is there until the end of the
    // file or a full buffer.
    const ssize_t got = read(fd, text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return g_strerror(errno);
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length > max_device_file_size) return too_large();
  text.resize(length);
  return std::nullopt;
}

}  // namespace

parsed_device load_device_file(const std::string& path) {
  const refuser refuse{path};
  // Looked at before it is opened: opening a FIFO blocks, a device may act.
  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0) return refuse.whole(g_strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse.whole("not a regular file");
  // O_NONBLOCK keeps open() from waiting if the name has become a FIFO since the check, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return refuse.whole(g_strerror(errno));
  const file_closer closer{fd};
  // And again once open, since the name may have been given to another file.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return refuse.whole("not a regular file");
  }
  // Spares reading a file that is too large already; read_bounded() keeps the limit for one that
  // grows afterwards.
  if (static_cast<std::uintmax_t>(info.st_size) > max_device_file_size) {
    return refuse.whole(too_large());
  }
  std::string text;
  if (auto error = read_bounded(fd, text)) return refuse.whole(*error);
  return parse_device_text(text, path);
}

}  // namespace tarsel::sim

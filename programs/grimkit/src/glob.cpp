#include "grimkit/glob.h"

#include <cstddef>
#include <cstdint>

namespace grimkit {
namespace {

// A pattern compiled into steps; the path is matched by keeping the set of
// steps reached so far (a small automaton), never by backtracking.
struct Step {
  enum class Kind { literal, any_one, set, star, double_star } kind = Kind::literal;
  char literal = 0;
  bool negated = false;
  std::string members;                    // set: single characters
  std::vector<std::pair<char, char>> ranges;  // set: first and last of each range
  // double_star written as "**/": may also match nothing, slash included,
  // which skips the next step (the "/").
  bool skips_slash = false;
};

char fold(char c, GlobCase case_rule) {
  if (case_rule == GlobCase::blind && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

bool same(char a, char b, GlobCase case_rule) { return fold(a, case_rule) == fold(b, case_rule); }

bool in_range(char c, char first, char last) {
  const auto u = static_cast<unsigned char>(c);
  return u >= static_cast<unsigned char>(first) && u <= static_cast<unsigned char>(last);
}

bool set_holds(const Step& step, char c, GlobCase case_rule) {
  if (c == '/') return false;
  bool found = false;
  for (char member : step.members) found = found || same(member, c, case_rule);
  for (const auto& [first, last] : step.ranges) {
    found = found || in_range(c, first, last);
    if (case_rule == GlobCase::blind) {
      found = found || in_range(fold(c, case_rule), first, last);
      if (c >= 'a' && c <= 'z') found = found || in_range(static_cast<char>(c - 'a' + 'A'), first, last);
    }
  }
  return found != step.negated;
}

// Reads the set that starts at pattern[at] ("["); false when it has no "]".
bool parse_set(std::string_view pattern, std::size_t& at, Step& step) {
  std::size_t i = at + 1;
  step.kind = Step::Kind::set;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    step.negated = true;
    ++i;
  }
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) c = pattern[++i];
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      char last = pattern[i + 2];
      std::size_t next = i + 3;
      if (last == '\\' && i + 3 < pattern.size()) {
        last = pattern[i + 3];
        next = i + 4;
      }
      step.ranges.emplace_back(c, last);
      i = next;
    } else {
      step.members.push_back(c);
      ++i;
    }
  }
  if (i >= pattern.size()) return false;
  at = i + 1;
  return true;
}

std::vector<Step> compile(std::string_view pattern) {
  std::vector<Step> steps;
  std::size_t at = 0;
  while (at < pattern.size()) {
    const char c = pattern[at];
    Step step;
    if (c == '*') {
      std::size_t end = at;
      while (end < pattern.size() && pattern[end] == '*') ++end;
      if (end - at >= 2) {
        step.kind = Step::Kind::double_star;
        const bool starts_component = at == 0 || pattern[at - 1] == '/';
        step.skips_slash = starts_component && end < pattern.size() && pattern[end] == '/';
      } else {
        step.kind = Step::Kind::star;
      }
      at = end;
    } else if (c == '?') {
      step.kind = Step::Kind::any_one;
      ++at;
    } else if (c == '[' && parse_set(pattern, at, step)) {
      // parse_set moved `at` past the "]".
    } else {
      step = Step{};
      if (c == '\\' && at + 1 < pattern.size()) ++at;
      step.literal = pattern[at];
      ++at;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// Adds the steps reachable from `reached` without taking a character: past
// stars (which may match nothing) and past "**/" with its slash.
void close_over_empty(const std::vector<Step>& steps, std::vector<std::uint8_t>& reached) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!reached[i]) continue;
    const Step& step = steps[i];
    if (step.kind == Step::Kind::star || step.kind == Step::Kind::double_star) reached[i + 1] = 1;
    if (step.skips_slash) reached[i + 2] = 1;
  }
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view path, GlobCase case_rule) {
  const std::vector<Step> steps = compile(pattern);
  // reached[i]: the path so far is matched by steps [0, i); steps.size() is the end.
  std::vector<std::uint8_t> reached(steps.size() + 1, 0), next(steps.size() + 1, 0);
  reached[0] = 1;
  close_over_empty(steps, reached);
  for (const char c : path) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (!reached[i]) continue;
      const Step& step = steps[i];
      switch (step.kind) {
        case Step::Kind::literal:
          if (same(step.literal, c, case_rule)) next[i + 1] = 1;
          break;
        case Step::Kind::any_one:
          if (c != '/') next[i + 1] = 1;
          break;
        case Step::Kind::set:
          if (set_holds(step, c, case_rule)) next[i + 1] = 1;
          break;
        case Step::Kind::star:
          if (c != '/') next[i] = 1;
          break;
        case Step::Kind::double_star:
          next[i] = 1;
          break;
      }
    }
    close_over_empty(steps, next);
    for (std::uint8_t r : next) any = any || r;
    if (!any) return false;
    reached.swap(next);
  }
  return reached[steps.size()] != 0;
}

bool glob_is_well_formed(std::string_view pattern) {
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern[at] == '\\') {
      at += 2;
    } else if (pattern[at] == '[') {
      Step step;
      if (!parse_set(pattern, at, step)) return false;
    } else {
      ++at;
    }
  }
  return true;
}

namespace {

// A selection pattern taken apart: what is matched, and against what.
struct PatternForm {
  std::string_view body;     // without its leading and trailing "/"
  bool whole_path = false;   // a "/" before its end: matched against the whole path
  bool folders_only = false; // a trailing "/": matches folders only
};

PatternForm form_of(std::string_view pattern) {
  PatternForm form;
  while (!pattern.empty() && pattern.back() == '/') {
    pattern.remove_suffix(1);
    form.folders_only = true;
  }
  form.whole_path = pattern.find('/') != std::string_view::npos;
  if (!pattern.empty() && pattern.front() == '/') pattern.remove_prefix(1);
  form.body = pattern;
  return form;
}

}  // namespace

bool pattern_selects(std::string_view pattern, std::string_view path, bool folder, GlobCase case_rule) {
  const PatternForm form = form_of(pattern);
  // Each folder the path lies in, then the path itself: the part of the path
  // up to `end`, whose last component starts at `start`.
  std::size_t start = 0;
  for (std::size_t end = path.find('/');; end = path.find('/', end + 1)) {
    const bool last = end == std::string_view::npos;
    const std::string_view upto = path.substr(0, last ? path.size() : end);
    if (!last || folder || !form.folders_only) {
      const std::string_view subject = form.whole_path ? upto : upto.substr(start);
      if (glob_match(form.body, subject, case_rule)) return true;
    }
    if (last) return false;
    start = end + 1;
  }
}

bool Selection::selects(std::string_view path, bool folder, std::vector<bool>* matched) const {
  bool included = includes.empty();
  if (matched != nullptr && matched->size() < includes.size()) matched->resize(includes.size());
  for (std::size_t k = 0; k < includes.size(); ++k) {
    if (!pattern_selects(includes[k], path, folder, case_rule)) continue;
    included = true;
    if (matched == nullptr) break;
    (*matched)[k] = true;
  }
  if (!included) return false;
  for (const std::string& pattern : excludes)
    if (pattern_selects(pattern, path, folder, case_rule)) return false;
  return true;
}

}  // namespace grimkit

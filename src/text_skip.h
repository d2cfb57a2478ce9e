// Skipping ordinary text in wide steps, for the flex scanners.
//
// flex's scanner steps through text one byte at a time, a table lookup a
// byte, each depending on the last: most of the time of a scan goes there.
// Yet in a run of ordinary text only a few bytes can matter, such as the
// "[" that may start a citation and the newline that ends a line.  So once
// a text rule has matched a full run, its action looks for the next byte
// that can matter, 16 bytes at a time, and moves the scanner there,
// handing the bytes it passed over to the action as if text rules had
// matched them.
//
// Why that is sound:
//  - It moves only what flex itself keeps between matches: yy_c_buf_p,
//    where the next match starts, and yy_hold_char, the byte that the end
//    of the last match (its NUL terminator) stands on.  It puts that byte
//    back before it looks, and NULs the byte it stops on after saving it,
//    just as flex leaves things after a match.
//  - It never reads past the bytes that flex has read into its buffer,
//    the first yy_n_chars of it, so flex's end-of-buffer sentinel after
//    them stays in place: when no stop byte is found, the scan stops at
//    the sentinel and flex refills the buffer as after any match that
//    ends there.
//  - The stop bytes of a start condition are every byte that begins a
//    match other than text there, and the newline, always.  So the bytes
//    passed over are exactly those that the text rule would have matched,
//    run after run, and every line still ends in a match of its own, for
//    the beginning-of-line anchors and for the line counting of warnings.
//    The last byte passed over is never a newline, so flex's idea of the
//    beginning of a line, which the action's match already set, stays
//    right.
//  - Where no lines are counted, a scanner may pass whole lines instead
//    (SKIP_LINES): it stops at every byte that begins a match other than
//    text anywhere in a line, and at the newline before a line whose
//    first byte may begin an anchored match.  Every line start passed
//    over is then one where the anchored rules match nothing, so flex's
//    idea that no line begins there harms nothing, and the newline it
//    stops at ends the line in a match of its own, as before.
//
// The digits of a number too long for one match are gathered the same
// way: after a full run of them, on to the first byte that is not a digit.
//
// SSE2 is part of every x86-64; elsewhere, or with
// RENUMBER_NOTES_PORTABLE_SKIP defined, the search is a plain loop.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) && !defined(RENUMBER_NOTES_PORTABLE_SKIP)
#include <emmintrin.h>
#define RENUMBER_NOTES_SSE2_SKIP 1
#endif

// The first byte in [p, end) that is one of Stops, or end.
template <char... Stops>
inline const char *find_stop(const char *p, const char *end) {
#ifdef RENUMBER_NOTES_SSE2_SKIP
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Stops)))), ...);
    if (int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; p < end; ++p)
    if (((*p == Stops) || ...)) return p;
  return end;
}

// Whole lines in one step, where only what starts a line matters: the
// first byte in [p, end) that is `Anywhere`, or a newline that `LineStart`
// follows, or a newline that ends [p, end), whose next byte is not read
// yet; or end.  A newline followed by anything else is passed over with
// the text around it.
//
// Stopping on such a newline, rather than after it, leaves the newline to
// a rule of its own, so that flex still sees the next line begin where an
// anchored rule needs it; every other line start that the scan passes is
// one no anchored rule can match at, and the byte a skip ends on is never
// a newline passed over.
// The newlines that a skip over whole lines passes, when it counts them.
struct Newlines {
  size_t count = 0;
  const char *last = nullptr;  // the last of them
};

template <char Anywhere, char... LineStarts>
inline const char *find_line_stop(const char *p, const char *end) {
#ifdef RENUMBER_NOTES_SSE2_SKIP
  const __m128i anywhere = _mm_set1_epi8(Anywhere), newline = _mm_set1_epi8('\n');
  // Each chunk is read with the byte after it, which must be in range.
  for (; end - p > 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
    __m128i starts = _mm_setzero_si128();
    ((starts = _mm_or_si128(starts, _mm_cmpeq_epi8(next, _mm_set1_epi8(LineStarts)))), ...);
    __m128i newlines = _mm_cmpeq_epi8(bytes, newline);
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, anywhere), _mm_and_si128(newlines, starts));
    if (int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; p < end; ++p)
    if (*p == Anywhere || (*p == '\n' && (p + 1 == end || ((p[1] == LineStarts) || ...)))) return p;
  return end;
}

// The same, counting the newlines passed over.  Where lines are counted
// they are short, and most 16 bytes hold one newline or none: the byte
// after each is looked at on its own, which costs less than comparing
// every byte of the chunk with each of the line starts.
template <char Anywhere, char... LineStarts>
inline const char *find_counted_line_stop(const char *p, const char *end, Newlines &passed) {
  size_t count = passed.count;
  const char *last = passed.last;
  auto stop = [&](const char *at) {
    passed.count = count;
    passed.last = last;
    return at;
  };
  auto starts_line = [](char c) { return ((c == LineStarts) || ...); };
#ifdef RENUMBER_NOTES_SSE2_SKIP
  const __m128i anywhere = _mm_set1_epi8(Anywhere), newline = _mm_set1_epi8('\n');
  // The byte after a chunk is read too, which must be in range.
  for (; end - p > 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    unsigned any = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, anywhere)));
    unsigned newlines = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline)));
    // Only the newlines before the first `Anywhere` byte count.
    if (any) newlines &= (1u << __builtin_ctz(any)) - 1;
    for (; newlines != 0; newlines &= newlines - 1) {
      const char *at = p + __builtin_ctz(newlines);
      if (starts_line(at[1])) return stop(at);
      ++count;
      last = at;
    }
    if (any) return stop(p + __builtin_ctz(any));
  }
#endif
  for (; p < end; ++p) {
    if (*p == Anywhere || (*p == '\n' && (p + 1 == end || starts_line(p[1])))) return stop(p);
    if (*p == '\n') {
      ++count;
      last = p;
    }
  }
  return stop(end);
}
// The first byte in [p, end) that is not an ASCII digit, or end.
inline const char *find_non_digit(const char *p, const char *end) {
#ifdef RENUMBER_NOTES_SSE2_SKIP
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  for (; end - p >= 16; p += 16) {
    __m128i value = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), zero);
    // A digit's value is at most 9 as an unsigned byte.
    __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, nine), value);
    int mask = ~_mm_movemask_epi8(digit) & 0xffff;
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; p < end; ++p)
    if (*p < '0' || *p > '9') return p;
  return end;
}

// In the action of a rule of a flex scanner that has matched a full run:
// moves the scan on to the first byte at or after the run's end that
// `find(from, end)` returns, and hands the bytes passed over to
// take(const char *, size_t).
//
// The first two bytes are looked at one by one, and the wide search starts
// after them: the first has just been put back, and a wide load over a
// byte just stored waits until the store is done, which after every
// citation of a dense document cost more than the rest of the skip.  A
// search may end early anywhere, as a newline at the end of the two bytes
// then does: the rules take it.
#define SKIP_TO(find, take)                                                           \
  do {                                                                                \
    *yy_c_buf_p = yy_hold_char;                                                       \
    const char *skip_from_ = yy_c_buf_p;                                              \
    const char *skip_end_ = YY_CURRENT_BUFFER_LVALUE->yy_ch_buf + yy_n_chars;         \
    const char *skip_wide_ = skip_end_ - skip_from_ > 2 ? skip_from_ + 2 : skip_end_; \
    const char *skip_to_ = find(skip_from_, skip_wide_);                              \
    if (skip_to_ == skip_wide_) skip_to_ = find(skip_wide_, skip_end_);               \
    if (skip_to_ != skip_from_) {                                                     \
      take(skip_from_, static_cast<size_t>(skip_to_ - skip_from_));                   \
      yy_c_buf_p = const_cast<char *>(skip_to_);                                      \
      yy_hold_char = *yy_c_buf_p;                                                     \
    }                                                                                 \
    *yy_c_buf_p = '\0';                                                               \
  } while (0)

// After a full run of text: on to the next of the stop bytes given.
#define SKIP_TEXT(take, ...) SKIP_TO((find_stop<__VA_ARGS__>), take)

// Moves the scan on to the first of the stop bytes at or after the end of
// the match, past it when it is a newline in the buffer, as a rule ending
// in "\n" would, and then runs `then`, where the action starts the next
// line.  Hands take(const char *, size_t) every byte from `from`, the
// start or the end of the match, in one piece: where a line is held
// whole, one copy a line is what it costs.
#define SKIP_THROUGH_NEWLINE(take, from, then, ...)                           \
  do {                                                                        \
    *yy_c_buf_p = yy_hold_char;                                               \
    const char *skip_end_ = YY_CURRENT_BUFFER_LVALUE->yy_ch_buf + yy_n_chars; \
    const char *skip_to_ = find_stop<__VA_ARGS__>(yy_c_buf_p, skip_end_);     \
    bool skip_newline_ = skip_to_ != skip_end_ && *skip_to_ == '\n';          \
    skip_to_ += skip_newline_;                                                \
    const char *take_from_ = (from);                                          \
    take(take_from_, static_cast<size_t>(skip_to_ - take_from_));             \
    yy_c_buf_p = const_cast<char *>(skip_to_);                                \
    yy_hold_char = *yy_c_buf_p;                                               \
    *yy_c_buf_p = '\0';                                                       \
    if (skip_newline_) {                                                      \
      YY_CURRENT_BUFFER_LVALUE->yy_at_bol = 1;                                \
      then;                                                                   \
    }                                                                         \
  } while (0)
// After a full run of text: on over whole lines, to the next `anywhere`
// byte or the newline before a line that starts with one of the others.
#define SKIP_LINES(take, anywhere, ...) SKIP_TO((find_line_stop<anywhere, __VA_ARGS__>), take)
// The same, counting in `passed` the newlines passed over.
#define SKIP_COUNTED_LINES(take, passed, anywhere, ...)                                \
  SKIP_TO(([&passed](const char *from_, const char *end_) {                            \
            return find_counted_line_stop<anywhere, __VA_ARGS__>(from_, end_, passed); \
          }),                                                                          \
          take)
// After a full run of digits: on to the next byte that is not one.
#define SKIP_DIGITS(take) SKIP_TO(find_non_digit, take)

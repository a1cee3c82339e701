#pragma once

// Walking a bank's entries in table order, in either layout, through a
// ByteSource: a program reads a file piece by piece, a reader of bytes in
// memory a MemorySource. Every size the bank declares is held against what
// the bank can supply before anything is allocated for it. What goes wrong
// comes back as a WalkFault: what was cut and the numbers of the place.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytes/byte_buffer.h"
#include "bytes/byte_source.h"
#include "sdt/sdt_bank.h"

namespace sdt {

enum class BankFault : std::uint8_t {
  none,
  not_a_bank,      // the bank check fails (walk_bank only)
  count_unread,    // entryCount could not be read again
  offsets_cut,     // the offset table: 4 × entryCount bytes at 4
  headers_cut,     // the header table of the HeaderTable layout: 40 × entryCount bytes behind the offsets
  header_cut,      // one entry's 40-byte header
  data_cut,        // one entry's dataSize bytes of sound data
  unknown_format,  // one entry's formatCode is none of the known ones
};

// How the bytes asked for were missing.
enum class Shortfall : std::uint8_t {
  past_end,    // the bank is too small for them
  read_short,  // the read came up short (a read error, or a file cut while it is read)
  no_memory,   // no buffer of that size could be had
};

struct WalkFault {
  BankFault kind = BankFault::none;
  Shortfall how = Shortfall::past_end;
  int system_error = 0;     // the error number of a read that came up short; 0 when none was given
  std::uint16_t count = 0;  // entryCount
  // The entry's index, from 0; for headers_cut the first entry whose header
  // the bank does not hold whole.
  std::size_t entry = 0;
  std::uint64_t at = 0;     // where the bytes asked for start
  std::uint64_t size = 0;   // how many bytes were asked for
  std::uint16_t format_code = 0;  // unknown_format: the code
};

// strict: a cut header table ends the walk at start(). tolerant: the walk
// goes on with what of the table the bank holds, and the entries whose
// headers lie behind its end are cut each.
enum class WalkMode { strict, tolerant };

struct BankEntryPlace {
  std::size_t index = 0;        // in table order, from 0
  std::uint64_t header_at = 0;  // where the entry's 40-byte header lies
  std::uint64_t data_at = 0;    // where its dataSize bytes of sound data lie
  SdtEntryHeader header;        // all zero when the header is cut
  WalkFault fault;              // none, header_cut, data_cut or unknown_format
};

class BankWalker {
 public:
  BankWalker(grim::ByteSource& bank, BankLayout layout, WalkMode mode) : bank_(bank), layout_(layout), mode_(mode) {}

  // Reads entryCount again (the bank check has read it; a file cut since
  // ends the walk), the offset table whole and, in the HeaderTable layout,
  // the header table whole. False with the fault when no entry can be placed;
  // true with a headers_cut fault when a tolerant walk goes on.
  bool start(WalkFault& fault);

  std::uint16_t count() const { return count_; }

  // Entry `index` (below count()): its header, where it and its data lie,
  // each held against the bank's size. In the inline layout the data follows
  // the 40 header bytes, whatever headerSize says. The format is not checked.
  BankEntryPlace place(std::size_t index);

  // Reads the data of an entry placed without fault into `data`, exactly
  // dataSize bytes. A read that comes up short keeps none of its bytes.
  bool read_data(const BankEntryPlace& entry, grim::ByteBuffer& data, WalkFault& fault);

 private:
  bool read_table(std::uint64_t at, std::uint64_t size, BankFault kind, grim::ByteBuffer& table, WalkFault& fault);
  bool read_cut_headers(std::uint64_t at, WalkFault& fault);
  WalkFault fault_of(BankFault kind, std::size_t entry, std::uint64_t at, std::uint64_t size) const;

  grim::ByteSource& bank_;
  BankLayout layout_;
  WalkMode mode_;
  std::uint16_t count_ = 0;
  grim::ByteBuffer offsets_;
  grim::ByteBuffer headers_;  // HeaderTable layout: the whole 40-byte headers the bank holds
};

// A whole bank walked tolerantly: every entry, each with its own fault,
// an unknown format code among them (checked after the data's place).
struct BankWalk {
  BankLayout layout{};
  std::vector<BankEntryPlace> entries;
  // The bank's own fault: not_a_bank, a table cut (entries then empty), or
  // headers_cut, with the entries placed as far as the headers reach.
  WalkFault fault;
};

// Checks the bank and walks it; false when walk.fault is set.
bool walk_bank(grim::ByteSource& bank, BankWalk& walk);

// The first fault of the walk in table order: the bank's own unless it is
// headers_cut, whose first cut entry comes in its place; kind none when the
// bank is whole.
WalkFault first_fault(const BankWalk& walk);

}  // namespace sdt

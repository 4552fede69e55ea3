/*
 * Writes a node entry as one index record and one data record, in the same call, so that both
 * files hold the nodes in the same order. Zone and net come from the list context, the rest from
 * the entry.
 */
#include "grimvale/quickbbs_files.h"

#include "grimvale/quickbbs_records.h"
#include "grimvale/run.h"

namespace grimvale {

namespace {

// The password of the first matching entry, without its leading "!".
std::string_view password_for(const NodeEntry& entry) {
  // An entry without a password gives an empty text. Only one "!" is dropped: "!!X" gives "!X".
  if (entry.password == nullptr) return {};
  const std::string_view password = *entry.password;
  return password.starts_with('!') ? password.substr(1) : password;
}

}  // namespace

void write_quickbbs_records(Run& run, const NodeEntry& entry, const ListContext& context) {
  // This one test covers both files, because open_outputs() closes QNL_DAT.BBS when QNL_IDX.BBS
  // cannot be created.
  if (!run.out.qnl_dat.is_open()) return;
  const int type = type_number(entry.type);
  const std::uint8_t kind = quickbbs::kind_of(type, entry.label);

  const quickbbs::IndexRecord index{context.zone, context.net, entry.node, kind};
  const quickbbs::IndexRecordBytes index_bytes = quickbbs::encode(index);
  run.out.qnl_idx.write(index_bytes.data(), index_bytes.size());

  quickbbs::DataRecordView data;
  data.kind = kind;
  data.zone = context.zone;
  data.net = context.net;
  data.node = entry.node;
  data.name = entry.system_name;
  data.location = entry.location;
  data.phone = entry.phone;
  data.password = password_for(entry);
  const bool crash_mail = quickbbs::flags_text_has_cm(entry.flags) || entry.cm_listed;
  data.flags = quickbbs::flags_of(type, crash_mail);
  data.baud = baud_field16(entry.baud);
  data.cost = entry.cost;
  const quickbbs::DataRecordBytes data_bytes = quickbbs::encode(data);
  run.out.qnl_dat.write(data_bytes.data(), data_bytes.size());
}

}  // namespace grimvale

#include "sequara/msg_table.h"

#include "sequara/day_number.h"

namespace sequara {

void fill_table(MsgTable& table, const msgbase::MessageDirectory& directory, std::FILE* out) {
  int highest = 0;
  for (const std::string& name : directory.names()) {
    const int number = msgbase::message_number_of(name);
    if (number < 1 || number > kMaxMessages) continue;
    MsgSlot& slot = table[number];
    // 5.MSG and 5.msg side by side on a case-sensitive disk are one message
    // to DOS: the first listed is read; the number is not read twice.
    if (slot.state != SlotState::kEmpty) continue;
    slot.old_number = static_cast<std::int16_t>(number);
    slot.new_number = slot.old_number;
    slot.state = SlotState::kExists;
    slot.file_name = directory.file_for(msgbase::reading_name(number));
    const auto header = msgbase::read_message_header(directory, number, out);
    if (!header) {
      slot.new_number = 0;
      slot.kill();
      continue;
    }
    slot.next_reply = header->next_reply;
    slot.reply_to = header->reply_to;
    slot.attribute = header->attribute;
    slot.day_number = message_day_number(*header);
    if (number > highest) highest = number;
  }
  table.set_highest(highest);
}

}  // namespace sequara

#include "sequara/msg_table.h"

#include "sequara/day_number.h"

namespace sequara {

void fill_table(MsgTable& table, const msgbase::MessageDirectory& directory, std::FILE* out) {
  int highest = 0;
  for (const std::string& name : directory.names()) {
    const int number = msgbase::message_number_of(name);
    if (number < 1 || number > kMaxMessages) continue;
    // Every listed name of the number (0005.MSG, 05.MSG, 5.MSG) reads the
    // same "%d.MSG" again, and an unreadable one is reported each time.
    MsgSlot& slot = table[number];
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

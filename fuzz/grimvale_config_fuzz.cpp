// GRIMVALE.CFG with its include files, then a short nodelist compiled under
// whatever the configuration chose. The input is the configuration, then up
// to three files it may include or add (INC1.CFG, INC2.CFG, LIST.TXT).
#include <cstddef>
#include <cstdint>

#include "grimvale_compile.h"

namespace {

constexpr const char* kNodelist =
    ";A Fuzz Nodelist for Friday, April 10, 2026 -- Day number 100 : 00000\n"
    "Zone,1,Zone_One,Harbor_City,Ada_Quill,1-555-555-0001,9600,CM,XA\n"
    "Region,10,Lakeside,Lakeside,Bram_Oaks,1-555-555-0010,2400,CM\n"
    "Host,132,Harbor_Net,Harbor_City,Dara_Fenn,1-555-555-1000,9600,CM\n"
    ",1,Anchor_BBS,Harbor_City,Eli_Brand,1-555-555-0142,2400,XA\n"
    "Pvt,4,Quiet_Cove,Seaside,Hal_Pike,-Unpublished-,1200,\n"
    "Hub,100,Pier_Hub,Harbor_City,Kim_Shaw,44-20-555-0100,9600,CM\n"
    ",101,Gull_Rock,Pier_Town,Lou_Grey,1-555-777-0101,2400,WK\n"
    "Point,8,Anchor_Point,Harbor_City,Eli_Brand,1-555-555-0143,2400,\n"
    "Zone,2,Zone_Two,Old_Harbour,Tove_Lind,44-20-555-0002,9600,CM\n"
    "Host,2401,Fjord_Net,Fjordby,Vera_Dahl,47-22-555-2401,2400,CM\n"
    ",1,Glacier_BBS,Fjordby,Wim_Frost,47-22-555-0001,2400,\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchDirectory scratch;
  const auto parts = fuzz::split_parts(data, size, 4);
  for (const auto part : parts) {
    if (fuzz::configuration_names_outside(part)) return -1;  // reads stay inside the scratch directory
  }
  static constexpr const char* kPartNames[] = {"GRIMVALE.CFG", "INC1.CFG", "INC2.CFG", "LIST.TXT"};
  std::vector<fuzz::NamedFile> files = {{"NODELIST.100", kNodelist}};
  for (std::size_t i = 0; i < parts.size(); ++i) files.push_back({kPartNames[i], parts[i]});
  fuzz::compile_with(scratch, files, {"/nNODELIST.100"});
  return 0;
}

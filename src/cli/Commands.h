// The commands of quorvel-cli, one file each.
#pragma once

#include <string>
#include <vector>

#include "cli/CliSupport.h"

namespace quorvel {
class TFPrinter;
}

namespace quorvel::cli {

using TCommandFn = int (*)(const std::vector<std::string>& args, TCliContext& ctx);

int CmdConfig(const std::vector<std::string>& args, TCliContext& ctx);
int CmdHeader(const std::vector<std::string>& args, TCliContext& ctx);
int CmdRecord(const std::vector<std::string>& args, TCliContext& ctx);
int CmdExtract(const std::vector<std::string>& args, TCliContext& ctx);
int CmdCards(const std::vector<std::string>& args, TCliContext& ctx);
int CmdInventory(const std::vector<std::string>& args, TCliContext& ctx);
int CmdReport(const std::vector<std::string>& args, TCliContext& ctx);
int CmdLs(const std::vector<std::string>& args, TCliContext& ctx);
int CmdSearch(const std::vector<std::string>& args, TCliContext& ctx);
int CmdShow(const std::vector<std::string>& args, TCliContext& ctx);
int CmdReceipt(const std::vector<std::string>& args, TCliContext& ctx);
int CmdRegister(const std::vector<std::string>& args, TCliContext& ctx);
int CmdPrinter(const std::vector<std::string>& args, TCliContext& ctx);
// Opens the fiscal printer on --port (or the hub channel of --channel) with --baud and --timeout as
// the printer commands take them; false when the port does not open (the link has said why).
bool OpenPrinter(TFPrinter& printer, TConfig& config, const TArgs& a, TCliContext& ctx);
int CmdImport(const std::vector<std::string>& args, TCliContext& ctx);
int CmdWatch(const std::vector<std::string>& args, TCliContext& ctx);
int CmdVerify(const std::vector<std::string>& args, TCliContext& ctx);
int CmdBurn(const std::vector<std::string>& args, TCliContext& ctx);

}  // namespace quorvel::cli

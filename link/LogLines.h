// The status log's texts, one function a line, for every program that reports reader
// operations (the window and the command-line tool alike).
#pragma once

#include <string>

namespace LogLines {

std::string LinkAttempt(int port); // "Link Device COM Port = [ 3 ]"
std::string LinkAttempt(const std::string& port);
std::string LinkOk(int port); // "Link Device COM Port = [ 3 ] ..... OK"
std::string LinkOk(const std::string& port);
std::string ReaderSerialNumber(const std::string& serialNumber);
std::string ReaderVersion(const std::string& version);
std::string CardId(const std::string& id);          // "Read ID Data = [ ... ] ..... OK"
std::string NoCard();                               // "No Card ..... OK"
std::string BlockData(const std::string& data);     // "Read Block Data = [ ... ] ..... OK"
std::string WriteData(const std::string& data);     // "Write Block Data = [ ... ] ..... OK"
std::string OpenPortError(int port);                // "Open COM Port [ 3 ] Error!"
std::string OpenPortError(const std::string& port); // the same for a port named otherwise
std::string Failed();                               // "Error!": Link, Card, Read
std::string WriteFailed();                          // "Error": Write

} // namespace LogLines

// The status log's texts, one function a line, for every program that reports reader
// operations (the window and the command-line tool alike). Ports are named as the log names
// them: the number of a COM port, the path of a device.
#pragma once

#include <string>

namespace LogLines {

std::string LinkAttempt(const std::string& port); // "Link Device COM Port = [ 3 ]"
std::string LinkOk(const std::string& port);      // "Link Device COM Port = [ 3 ] ..... OK"
std::string ReaderSerialNumber(const std::string& serialNumber);
std::string ReaderVersion(const std::string& version);
std::string CardId(const std::string& id);          // "Read ID Data = [ ... ] ..... OK"
std::string NoCard();                               // "No Card ..... OK"
std::string BlockData(const std::string& data);     // "Read Block Data = [ ... ] ..... OK"
std::string WriteData(const std::string& data);     // "Write Block Data = [ ... ] ..... OK"
std::string OpenPortError(const std::string& port); // "Open COM Port [ 3 ] Error!"
std::string Failed();                               // "Error!": Link, Card, Read
std::string WriteFailed();                          // "Error": Write

} // namespace LogLines

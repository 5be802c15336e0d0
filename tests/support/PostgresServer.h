// A PostgreSQL server of the test program's own: initdb into a temporary folder, pg_ctl on a
// private port of 127.0.0.1, started once for the program (Shared) and stopped and removed when
// it ends; each test takes a database of its own on it (UseNewDatabase). PostgreSQL refuses to run
// as root: as root (CI) the server runs as the postgres user on a folder it owns. Reached through
// psqlODBC ("PostgreSQL Unicode" in odbcinst.ini), as a plant's station reaches its database.
#pragma once

#include <arpa/inet.h>
#include <cstdlib>
#include <glob.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

class PostgresServer {
public:
    PostgresServer() {
        glob_t found{};
        if (glob("/usr/lib/postgresql/*/bin/pg_ctl", 0, nullptr, &found) == 0 && found.gl_pathc)
            bin_ = found.gl_pathv[found.gl_pathc - 1];
        globfree(&found);
        if (bin_.empty()) return;
        bin_ = bin_.substr(0, bin_.rfind('/') + 1);
        char dir[] = "/tmp/kamplo-pg-XXXXXX";
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        if (geteuid() == 0) {
            as_ = "runuser -u postgres -- ";
            Shell("chown postgres " + dir_);
        }
        port_ = FreePort();
        ok_ = Shell(as_ + bin_ + "initdb -A trust -U postgres -D " + dir_ + "/data >" + dir_ +
                    "/initdb.log 2>&1") &&
              Start();
    }
    ~PostgresServer() {
        if (dir_.empty()) return;
        Shell(as_ + bin_ + "pg_ctl -D " + dir_ + "/data -m immediate -w stop >/dev/null 2>&1");
        Shell("rm -rf " + dir_);
    }
    // The program's one server, made on first use.
    static PostgresServer& Shared() {
        static PostgresServer server;
        return server;
    }
    // Makes an empty database that Connection names from now on: each test starts from none
    // of another's tables.
    bool UseNewDatabase() {
        const std::string name = "test" + std::to_string(++databases_);
        if (!Shell(as_ + bin_ + "createdb -h " + dir_ + " -p " + std::to_string(port_) +
                   " -U postgres " + name + " >/dev/null 2>&1"))
            return false;
        database_ = name;
        return true;
    }
    bool Ok() const { return ok_; }
    bool Start() {
        return Shell(as_ + bin_ + "pg_ctl -D " + dir_ + "/data -l " + dir_ +
                     "/server.log -o \"-p " + std::to_string(port_) + " -k " + dir_ +
                     " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=40\" -w "
                     "start >/dev/null 2>&1");
    }
    bool Stop() {
        return Shell(as_ + bin_ + "pg_ctl -D " + dir_ + "/data -m fast -w stop >/dev/null 2>&1");
    }
    // Stops the server's processes where they stand (SIGSTOP): connections stay open, nothing
    // answers, as a server that froze; Thaw lets them go on.
    bool Freeze() { return SignalAll("STOP"); }
    bool Thaw() { return SignalAll("CONT"); }
    int Port() const { return port_; }
    // The connection string, on another port when given (a proxy in front of the server).
    std::string Connection(int port = 0) const {
        return "Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=" +
               std::to_string(port ? port : port_) + ";Database=" + database_ + ";Uid=postgres;";
    }

    static int FreePort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
        close(s);
        return ntohs(a.sin_port);
    }

private:
    bool SignalAll(const std::string& signal) {
        const std::string pid = "$(head -n 1 " + dir_ + "/data/postmaster.pid)";
        return Shell("pkill -" + signal + " -P " + pid + "; kill -" + signal + " " + pid);
    }
    static bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
    std::string bin_, dir_, as_, database_ = "postgres";
    int databases_ = 0;
    int port_ = 0;
    bool ok_ = false;
};

} // namespace testing_support

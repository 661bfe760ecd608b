#pragma once
// A SQLite VFS for tests over the default one: it can fail every write to a main database file
// with an I/O error, and counts the requests for a WAL database's write lock that were refused. It is the default
// VFS while it lives, so every connection opened meanwhile goes through it; those connections
// must be closed before it goes.

#include <sqlite3.h>

#include <atomic>
#include <cassert>

namespace vesk_store::testing {

class FaultVfs {
 public:
  FaultVfs() : base_(sqlite3_vfs_find(nullptr)) {
    assert(base_ != nullptr);
    vfs_.iVersion = 2;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
    vfs_.mxPathname = base_->mxPathname;
    vfs_.zName = "vesk-test-fault";
    vfs_.pAppData = this;
    vfs_.xOpen = &open;
    vfs_.xDelete = [](sqlite3_vfs* v, const char* name, int sync) { return base(v)->xDelete(base(v), name, sync); };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
      return base(v)->xAccess(base(v), name, flags, out);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* name, int n, char* out) {
      return base(v)->xFullPathname(base(v), name, n, out);
    };
    vfs_.xDlOpen = [](sqlite3_vfs* v, const char* name) { return base(v)->xDlOpen(base(v), name); };
    vfs_.xDlError = [](sqlite3_vfs* v, int n, char* out) { base(v)->xDlError(base(v), n, out); };
    vfs_.xDlSym = [](sqlite3_vfs* v, void* lib, const char* sym) { return base(v)->xDlSym(base(v), lib, sym); };
    vfs_.xDlClose = [](sqlite3_vfs* v, void* lib) { base(v)->xDlClose(base(v), lib); };
    vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) { return base(v)->xRandomness(base(v), n, out); };
    vfs_.xSleep = [](sqlite3_vfs* v, int us) { return base(v)->xSleep(base(v), us); };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* out) { return base(v)->xCurrentTime(base(v), out); };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) { return base(v)->xGetLastError(base(v), n, out); };
    vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) {
      return base(v)->xCurrentTimeInt64(base(v), out);
    };
    sqlite3_vfs_register(&vfs_, /*makeDflt=*/1);
  }
  ~FaultVfs() { sqlite3_vfs_unregister(&vfs_); }
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // While on, every write to a main database file fails with SQLITE_IOERR_WRITE (the WAL and
  // journals are still written).
  void fail_database_writes(bool on) { fail_database_writes_ = on; }
  int failed_writes() const { return failed_writes_; }
  // Requests for the write lock of a WAL database refused as busy so far, by any connection.
  int write_lock_refusals() const { return write_lock_refusals_; }

 private:
  // Our part of an open file; the default VFS's own file follows it in the same allocation.
  struct File {
    sqlite3_file head;
    FaultVfs* owner;
    bool main_db;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static_assert(sizeof(File) % alignof(sqlite3_int64) == 0, "the default VFS's file must follow ours aligned");

  static sqlite3_vfs* base(sqlite3_vfs* v) { return static_cast<FaultVfs*>(v->pAppData)->base_; }
  static File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* real(sqlite3_file* f) { return of(f)->real(); }
  static const sqlite3_io_methods& real_methods(sqlite3_file* f) { return *real(f)->pMethods; }

  static int open(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    auto* self = static_cast<FaultVfs*>(v->pAppData);
    File* file = of(f);
    file->owner = self;
    file->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    file->real()->pMethods = nullptr;
    const int rc = self->base_->xOpen(self->base_, name, file->real(), flags, out_flags);
    // The forwarding table below passes on the shared-memory and mapping calls as well.
    assert(file->real()->pMethods == nullptr || file->real()->pMethods->iVersion >= 3);
    // SQLite closes a file whose methods are set, even after a failed open.
    file->head.pMethods = file->real()->pMethods != nullptr ? &methods : nullptr;
    return rc;
  }

  static int write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
    File* file = of(f);
    if (file->main_db && file->owner->fail_database_writes_) {
      ++file->owner->failed_writes_;
      return SQLITE_IOERR_WRITE;
    }
    return real_methods(f).xWrite(real(f), data, n, offset);
  }

  // The write lock is the first shared-memory lock, always taken exclusively and alone.
  static int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    const int rc = real_methods(f).xShmLock(real(f), offset, n, flags);
    if (rc == SQLITE_BUSY && offset == 0 && n == 1 && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE)) {
      ++of(f)->owner->write_lock_refusals_;
    }
    return rc;
  }

  static inline const sqlite3_io_methods methods = {
      3,
      [](sqlite3_file* f) { return real_methods(f).xClose(real(f)); },
      [](sqlite3_file* f, void* out, int n, sqlite3_int64 offset) { return real_methods(f).xRead(real(f), out, n, offset); },
      &write,
      [](sqlite3_file* f, sqlite3_int64 size) { return real_methods(f).xTruncate(real(f), size); },
      [](sqlite3_file* f, int flags) { return real_methods(f).xSync(real(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* size) { return real_methods(f).xFileSize(real(f), size); },
      [](sqlite3_file* f, int level) { return real_methods(f).xLock(real(f), level); },
      [](sqlite3_file* f, int level) { return real_methods(f).xUnlock(real(f), level); },
      [](sqlite3_file* f, int* out) { return real_methods(f).xCheckReservedLock(real(f), out); },
      [](sqlite3_file* f, int op, void* arg) { return real_methods(f).xFileControl(real(f), op, arg); },
      [](sqlite3_file* f) { return real_methods(f).xSectorSize(real(f)); },
      [](sqlite3_file* f) { return real_methods(f).xDeviceCharacteristics(real(f)); },
      [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return real_methods(f).xShmMap(real(f), region, size, extend, out);
      },
      &shm_lock,
      [](sqlite3_file* f) { real_methods(f).xShmBarrier(real(f)); },
      [](sqlite3_file* f, int unlink) { return real_methods(f).xShmUnmap(real(f), unlink); },
      [](sqlite3_file* f, sqlite3_int64 offset, int n, void** out) {
        return real_methods(f).xFetch(real(f), offset, n, out);
      },
      [](sqlite3_file* f, sqlite3_int64 offset, void* page) { return real_methods(f).xUnfetch(real(f), offset, page); },
  };

  sqlite3_vfs* base_;
  sqlite3_vfs vfs_{};
  std::atomic<bool> fail_database_writes_{false};
  std::atomic<int> failed_writes_{0};
  std::atomic<int> write_lock_refusals_{0};
};

}  // namespace vesk_store::testing

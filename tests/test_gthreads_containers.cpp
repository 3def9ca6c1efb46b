// A thread that ends inside an element destructor (pthread_exit, which
// unwinds as a cancellation does) unwinds through the container's
// destructor instead of being swallowed there, which would abort the
// process; every element still goes.
#include "Arrays.h"
#include "GContainer.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <string>

namespace {

struct ExitOnDestroy {
  static int destroyed;
  bool exit_here = false;
  ~ExitOnDestroy() noexcept(false) {
    ++destroyed;
    if (exit_here)
      pthread_exit(nullptr);
  }
};
int ExitOnDestroy::destroyed = 0;

struct ExitRun {
  int kind;
  bool unwound = false;
  bool returned = false;
};

struct Unwound {
  bool *flag;
  ~Unwound() { *flag = true; }
};

// Three elements; the middle one ends the thread when it is destroyed.
void *exit_in_container(void *p) {
  ExitRun *r = static_cast<ExitRun *>(p);
  Unwound mark{&r->unwound};
  {
    ExitOnDestroy plain;
    if (r->kind == 0) {
      QUIB::GObjectArray<ExitOnDestroy> a(0, 2);
      a[1].exit_here = true;
    } else if (r->kind == 1) {
      QUIB::GList<ExitOnDestroy> l;
      l.append(plain);
      l.append(plain);
      l.append(plain);
      l[l.nth(1)].exit_here = true;
    } else if (r->kind == 2) {
      QUIB::GHashMap<int, ExitOnDestroy> m;
      m[1];
      m[2].exit_here = true;
      m[3];
    } else {
      QUIB::DArray<ExitOnDestroy> a(0, 2);
      a[1].exit_here = true;
    }
  }
  r->returned = true; // never reached
  return nullptr;
}

class ThreadExitInContainer : public ::testing::TestWithParam<int> {};

TEST_P(ThreadExitInContainer, UnwindsThroughItsDestructor) {
  ExitRun r{GetParam()};
  ExitOnDestroy::destroyed = 0;
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, nullptr, exit_in_container, &r), 0);
  ASSERT_EQ(pthread_join(t, nullptr), 0);
  EXPECT_TRUE(r.unwound);
  EXPECT_FALSE(r.returned);
  // Every element went, the local one included.
  EXPECT_EQ(ExitOnDestroy::destroyed, 4);
}

std::string container_name(const ::testing::TestParamInfo<int> &i) {
  static const char *const names[] = {"Array", "List", "HashMap",
                                      "CopyOnWriteArray"};
  return names[i.param];
}

INSTANTIATE_TEST_SUITE_P(Containers, ThreadExitInContainer,
                         ::testing::Values(0, 1, 2, 3), container_name);

} // namespace

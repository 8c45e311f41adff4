#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <string>

namespace guitest {

using TestFactory = std::unique_ptr<QObject> (*)();

// The test classes of this program by name, as TARNWICK_GUI_TEST_CLASS listed them.
std::map<std::string, TestFactory>& testClasses();

}  // namespace guitest

// In place of QTEST_MAIN where one program holds several test classes (each
// file one, named after it): TestClasses.cpp's main runs the class that its
// first argument names, each in a process of its own as QTEST_MAIN would.
#define TARNWICK_GUI_TEST_CLASS(TestObject)                 \
  [[maybe_unused]] static const bool TestObject##Listed = ( \
      guitest::testClasses()[#TestObject] = [] { return std::unique_ptr<QObject>(new TestObject); }, true);

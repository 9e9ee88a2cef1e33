#pragma once
// Test seam: where the settings are read, as UseSettingsFile kept it. The product never
// includes this header.

const char* SettingsFilePath();
const char* SettingsSection();

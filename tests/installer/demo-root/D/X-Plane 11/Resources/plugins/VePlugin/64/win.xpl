Stand-in for VePluginXP11.dll, release 2 (installer demo)

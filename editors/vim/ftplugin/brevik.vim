" Brevik buffers: the settings of Tolvo's.
runtime ftplugin/tolvo.vim

// A ROM as a design holds it, loaded with $readmemh: reads PREFIX0.hex,
// PREFIX1.hex ... (+prefix=PREFIX +files=N) into WORDS words of WIDTH bits
// and prints every word in hexadecimal, a line each; a word the file left
// out prints as x.
module rom_bench;
  parameter WIDTH = 24;
  parameter WORDS = 32768;
  reg [WIDTH-1:0] rom [0:WORDS-1];
  reg [8*64-1:0] prefix, name;
  integer files, k, a;
  initial begin
    if (!$value$plusargs("prefix=%s", prefix)) prefix = "s";
    if (!$value$plusargs("files=%d", files)) files = 1;
    for (k = 0; k < files; k = k + 1) begin
      for (a = 0; a < WORDS; a = a + 1) rom[a] = {WIDTH{1'bx}};
      $sformat(name, "%0s%0d.hex", prefix, k);
      $readmemh(name, rom);
      for (a = 0; a < WORDS; a = a + 1) $display("%h", rom[a]);
    end
    $finish;
  end
endmodule

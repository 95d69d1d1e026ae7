#!/usr/bin/perl
# Seeks each key of a list in one CDX tag with Perl's XBase::Index and prints
# the microseconds per seek and how many seeks missed their record number.
# Usage: table_seek_perl.pl FILE.cdx TAG KEYS  (KEYS: "key<TAB>recno" lines)
use strict;
use warnings;
use Time::HiRes qw(time);
use XBase::Index;

my ($cdx, $tag, $keys_file) = @ARGV;
die "usage: $0 FILE.cdx TAG KEYS\n" unless defined $keys_file;
open my $in, '<', $keys_file or die "$keys_file: $!\n";
my @keys = map { chomp; [split /\t/] } <$in>;
my $index = XBase::Index->new($cdx, tag => $tag, type => 'C') or die XBase::Index->errstr;
my $missed = 0;
my $start = time;
for my $k (@keys) {
    $index->prepare_select_eq($k->[0]) or die $index->errstr;
    my ($key, $recno) = $index->fetch;
    $missed++ unless defined $recno && $recno == $k->[1];
}
my $elapsed = time - $start;
printf "%.3f %d\n", $elapsed / @keys * 1e6, $missed;

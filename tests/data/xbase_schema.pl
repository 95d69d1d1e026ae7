#!/usr/bin/perl
# Describes a table as Perl's XBase module reads it: one line per field
# ("field NAME TYPE WIDTH DECIMALS"), per index tag ("tag NAME EXPRESSION"),
# then "records N" and each record's values joined by "|".
# Usage: xbase_schema.pl TABLE.dbf [TABLE.cdx]
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($dbf, $cdx) = @ARGV;
my $table = XBase->new($dbf) or die XBase->errstr;
for my $name ($table->field_names) {
  printf "field %s %s %d %d\n", $name, $table->field_type($name),
    $table->field_length($name), $table->field_decimal($name);
}
if ($cdx) {
  my $index = XBase::Index->new($cdx, dbf => $table) or die XBase::Index->errstr;
  for my $tag ($index->tags) {
    my $one = XBase::Index->new($cdx, dbf => $table, tag => $tag) or die XBase::Index->errstr;
    printf "tag %s %s\n", $tag, $one->{key_string};
  }
}
printf "records %d\n", $table->last_record + 1;
for my $n (0 .. $table->last_record) {
  my ($deleted, @values) = $table->get_record($n);
  s/\s+$// for @values;
  print(($deleted ? "*" : " "), join("|", @values), "\n");
}
